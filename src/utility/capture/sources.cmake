find_package(date REQUIRED COMPONENTS date-tz)
pkg_check_modules(KOVA_LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(kova_core PRIVATE date::date-tz PkgConfig::KOVA_LIBPNG)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/capture_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/s3_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/finish_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recents_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshot_recents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retry_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/s3_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/s3_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/s3_upload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sigv4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_upload.cpp
)
