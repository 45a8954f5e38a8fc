# End-to-end tests of the real program on Xvfb with openbox. Screenshots of
# their windows are kept in <build>/e2e-artifacts.
pkg_check_modules(KOVA_E2E_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
kova_add_test(shell_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.cpp
  LIBS PkgConfig::KOVA_E2E_HTTPLIB
)
target_compile_definitions(shell_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(shell_e2e_tests kova-desktop)
