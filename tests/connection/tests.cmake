kova_add_test(connection_tests LABEL session SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/workspace_request_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_memory_test.cpp
  LIBS kova_fake_workspace_service
)
