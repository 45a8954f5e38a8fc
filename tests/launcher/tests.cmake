# The launcher page in the real program under Xvfb: real key presses into
# its search, and a screenshot of the results in <build>/e2e-artifacts.
kova_add_test(launcher_e2e_tests LABEL e2e SOURCES
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_e2e_test.cpp
)
target_include_directories(launcher_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_compile_definitions(launcher_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>" KOVA_INVOKE="$<TARGET_FILE:kova-invoke>")
add_dependencies(launcher_e2e_tests kova-desktop kova-invoke)
