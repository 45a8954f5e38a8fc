target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_commands.cpp)
