target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_notes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
)
