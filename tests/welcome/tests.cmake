# The welcome tour in the real program under Xvfb: one screenshot per step
# in <build>/e2e-artifacts.
kova_add_test(welcome_e2e_tests LABEL e2e SOURCES
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcome_e2e_test.cpp
)
target_include_directories(welcome_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_compile_definitions(welcome_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(welcome_e2e_tests kova-desktop)
