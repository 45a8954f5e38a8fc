kova_add_test(caffeinate_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_tray_test.cpp
)

# The Linux display-sleep service and the command against the fake screen
# saver on a session bus of the test's own.
add_executable(screen_saver_tests ${CMAKE_CURRENT_LIST_DIR}/screen_saver_test.cpp)
target_link_libraries(screen_saver_tests PRIVATE kova_core kova_test_support kova_fake_screen_saver_client
  GTest::gtest GTest::gtest_main)
target_include_directories(screen_saver_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_precompile_headers(screen_saver_tests REUSE_FROM kova_test_support)
target_compile_definitions(screen_saver_tests PRIVATE KOVA_FAKE_SCREEN_SAVER="$<TARGET_FILE:kova-fake-screen-saver>")
add_dependencies(screen_saver_tests kova-fake-screen-saver)
add_test(NAME screen_saver_tests COMMAND dbus-run-session -- $<TARGET_FILE:screen_saver_tests>)
set_tests_properties(screen_saver_tests PROPERTIES LABELS utility TIMEOUT 120)
