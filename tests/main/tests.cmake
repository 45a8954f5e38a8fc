kova_add_test(main_tests LABEL shell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/command_table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_gate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kova_invoke_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_thread_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_registry_test.cpp
)
