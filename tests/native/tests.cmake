kova_add_test(native_tests LABEL native SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_processes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_file_activity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_listeners_test.cpp
)

# The desktop's default applications, with the lookup folders emptied.
kova_add_test(application_index_tests LABEL native SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_index_test.cpp
  LIBS kova_native_linux)
