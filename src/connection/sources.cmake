pkg_check_modules(KOVA_LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reason_phrase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_origin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fetch_workspaces.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_LIBCURL)
