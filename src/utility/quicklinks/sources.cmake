target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quicklinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quicklink_commands.cpp)
