target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/capture_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_service.cpp
)
