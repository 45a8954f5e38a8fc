kova_add_test(capture_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
)
