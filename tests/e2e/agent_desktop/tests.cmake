# The desktop helper program against a real GTK window on Xvfb, with a
# private session bus and the accessibility bus it starts.
pkg_check_modules(KOVA_AGENT_DESKTOP_FIXTURE_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(agent_desktop_fixture ${CMAKE_CURRENT_LIST_DIR}/fixture_window.cpp)
target_link_libraries(agent_desktop_fixture PRIVATE PkgConfig::KOVA_AGENT_DESKTOP_FIXTURE_GTK3)

kova_add_test(agent_desktop_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helper_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_desktop_test.cpp
)
target_compile_definitions(agent_desktop_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  AGENT_DESKTOP="$<TARGET_FILE:agent-desktop>" AGENT_DESKTOP_FIXTURE="$<TARGET_FILE:agent_desktop_fixture>")
pkg_check_modules(KOVA_AGENT_DESKTOP_TEST_X11 REQUIRED IMPORTED_TARGET x11 libpng)
target_link_libraries(agent_desktop_tests PRIVATE PkgConfig::KOVA_AGENT_DESKTOP_TEST_X11)
add_dependencies(agent_desktop_tests agent-desktop agent_desktop_fixture)
