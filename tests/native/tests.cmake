kova_add_test(native_tests LABEL native SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_processes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_file_activity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_listeners_test.cpp
)
