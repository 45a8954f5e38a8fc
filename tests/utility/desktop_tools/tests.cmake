find_package(ZLIB REQUIRED)
kova_add_test(desktop_tools_tests LABEL desktop_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sidecar_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_call_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_access_test.cpp
  LIBS ZLIB::ZLIB
)
target_compile_definitions(desktop_tools_tests PRIVATE FAKE_AGENT_DESKTOP="$<TARGET_FILE:fake_agent_desktop>")
add_dependencies(desktop_tools_tests fake_agent_desktop)

# The Linux accessibility-bus check on a session bus that starts nothing.
add_executable(accessibility_bus_tests ${CMAKE_CURRENT_LIST_DIR}/accessibility_bus_test.cpp)
target_link_libraries(accessibility_bus_tests PRIVATE kova_core kova_test_support GTest::gtest GTest::gtest_main)
target_include_directories(accessibility_bus_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_precompile_headers(accessibility_bus_tests REUSE_FROM kova_test_support)
add_test(NAME accessibility_bus_tests
  COMMAND dbus-run-session --config-file=${CMAKE_SOURCE_DIR}/tests/fixtures/dbus/session-without-services.conf
          -- $<TARGET_FILE:accessibility_bus_tests>)
set_tests_properties(accessibility_bus_tests PROPERTIES LABELS desktop_tools TIMEOUT 120)
