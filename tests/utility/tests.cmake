kova_add_test(utility_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privacy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
)
