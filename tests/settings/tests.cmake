# The desktop settings and downloads views in the real program under Xvfb:
# screenshots in <build>/e2e-artifacts and no content-policy violations.
kova_add_test(settings_e2e_tests LABEL e2e SOURCES
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_e2e_test.cpp
)
target_include_directories(settings_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_compile_definitions(settings_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(settings_e2e_tests kova-desktop)
