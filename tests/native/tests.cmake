kova_add_test(native_tests LABEL native SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_processes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_file_activity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_listeners_test.cpp
)

# The desktop's default PDF viewer through real desktop entries: one started
# as our child, and one activated over a session bus of the test's own. The
# desktop's application lists are read once per process, so each kind runs
# in a process of its own.
add_executable(pdf_viewer_tests ${CMAKE_CURRENT_LIST_DIR}/desktop_pdf_viewer_test.cpp)
target_link_libraries(pdf_viewer_tests PRIVATE kova_core kova_test_support GTest::gtest GTest::gtest_main)
target_include_directories(pdf_viewer_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_precompile_headers(pdf_viewer_tests REUSE_FROM kova_test_support)
add_test(NAME pdf_viewer_tests COMMAND $<TARGET_FILE:pdf_viewer_tests> --gtest_filter=ChildPdfViewer.*)
add_test(NAME pdf_viewer_dbus_tests COMMAND dbus-run-session -- $<TARGET_FILE:pdf_viewer_tests> --gtest_filter=DBusPdfViewer.*)
set_tests_properties(pdf_viewer_tests pdf_viewer_dbus_tests PROPERTIES LABELS native TIMEOUT 120)

# The desktop's default applications, with the lookup folders emptied.
kova_add_test(application_index_tests LABEL native SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_index_test.cpp
  LIBS kova_native_linux)
