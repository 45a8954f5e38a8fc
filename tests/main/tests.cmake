kova_add_test(main_tests LABEL shell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/command_gate_test.cpp
)
