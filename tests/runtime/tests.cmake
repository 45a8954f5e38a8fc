kova_add_test(runtime_tests LABEL runtime SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/runtime_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_readers_test.cpp
)
