kova_add_test(utility_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
)
