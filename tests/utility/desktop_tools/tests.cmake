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
