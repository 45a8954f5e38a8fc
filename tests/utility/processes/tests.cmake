kova_add_test(process_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/process_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_commands_test.cpp
)
