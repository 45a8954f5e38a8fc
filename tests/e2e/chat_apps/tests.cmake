# Chat apps in the real program: MCP servers on loopback (the reference
# server of the protocol and a small app server with OAuth sign-in and an app
# view), reached through the core's fetch proxy, with the fake workspace
# service proposing the tool calls.
add_executable(chat_apps_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_apps_e2e_test.cpp)
target_link_libraries(chat_apps_e2e_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main)
target_precompile_headers(chat_apps_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(chat_apps_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(chat_apps_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}"
  KOVA_WEB_MODULES="${CMAKE_SOURCE_DIR}/web/node_modules"
  KOVA_APP_SERVER="${CMAKE_CURRENT_LIST_DIR}/app_server.mjs")
add_dependencies(chat_apps_e2e_tests kova-desktop)
add_test(NAME chat_apps_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_apps_e2e_tests>)
set_tests_properties(chat_apps_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)
