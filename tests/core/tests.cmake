kova_add_test(core_tests LABEL core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/durable_file_test.cpp
)
