kova_add_test(caffeinate_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_tray_test.cpp
)

# The Linux display-sleep services and the command against the fake screen
# saver on a session bus of the test's own, the fake login manager on a
# private system bus, and the X server's screen saver on Xvfb.
pkg_check_modules(KOVA_TEST_XSS REQUIRED IMPORTED_TARGET x11 xscrnsaver)
add_executable(screen_saver_tests ${CMAKE_CURRENT_LIST_DIR}/screen_saver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_sleep_fallback_test.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_saver_watch.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp)
target_link_libraries(screen_saver_tests PRIVATE kova_core kova_test_support kova_fake_screen_saver_client
  kova_fake_logind_client PkgConfig::KOVA_TEST_XSS GTest::gtest GTest::gtest_main)
target_include_directories(screen_saver_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_precompile_headers(screen_saver_tests REUSE_FROM kova_test_support)
target_compile_definitions(screen_saver_tests PRIVATE KOVA_FAKE_SCREEN_SAVER="$<TARGET_FILE:kova-fake-screen-saver>"
  KOVA_FAKE_LOGIND="$<TARGET_FILE:kova-fake-logind>"
  # The shared X server harness also knows how to start the program; unused here.
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}" KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(screen_saver_tests kova-fake-screen-saver kova-fake-logind)
add_test(NAME screen_saver_tests COMMAND dbus-run-session -- $<TARGET_FILE:screen_saver_tests>)
set_tests_properties(screen_saver_tests PROPERTIES LABELS utility TIMEOUT 120)
