# End-to-end tests of the real program on Xvfb with openbox. Screenshots of
# their windows are kept in <build>/e2e-artifacts.
pkg_check_modules(KOVA_E2E_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The clipboard test reads the clipboard through GTK itself.
pkg_check_modules(KOVA_E2E_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# The real page-side client as one script for the test pages.
set(kova_e2e_client ${CMAKE_BINARY_DIR}/e2e-client/kova-desktop-client.js)
add_custom_command(
  OUTPUT ${kova_e2e_client}
  COMMAND ${KOVA_NODE} ${CMAKE_CURRENT_LIST_DIR}/build_client.mjs ${CMAKE_SOURCE_DIR}/web ${kova_e2e_client}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/src/desktop/bridge.ts ${CMAKE_CURRENT_LIST_DIR}/build_client.mjs
  COMMENT "Building the page-side client for end-to-end tests"
  VERBATIM)
add_custom_target(kova_e2e_client DEPENDS ${kova_e2e_client})

kova_add_test(shell_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_test.cpp
  LIBS PkgConfig::KOVA_E2E_HTTPLIB kova_shell
)
target_compile_definitions(shell_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>" KOVA_E2E_CLIENT="${kova_e2e_client}")
add_dependencies(shell_e2e_tests kova-desktop kova_e2e_client)

kova_add_test(shell_clipboard_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp
  LIBS kova_shell PkgConfig::KOVA_E2E_GTK3
)
target_compile_definitions(shell_clipboard_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
# GTK's flags define _REENTRANT, which the shared test header was built without.
set_target_properties(shell_clipboard_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)

kova_add_test(asset_scheme_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_scheme_e2e_test.cpp
)
target_compile_definitions(asset_scheme_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(asset_scheme_e2e_tests kova-desktop)

# Windows as the X server shows them: pixels, properties and placement.
pkg_check_modules(KOVA_E2E_X11 REQUIRED IMPORTED_TARGET x11 cairo)
kova_add_test(shell_window_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_look_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_placement_test.cpp
  LIBS PkgConfig::KOVA_E2E_X11
)
target_compile_definitions(shell_window_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(shell_window_tests kova-desktop kova-invoke)

# The workspace window against the fake workspace service; the launch cases
# read a saved session from the test keyring.
kova_add_test(workspace_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_e2e_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  LIBS kova_fake_workspace_service PkgConfig::KOVA_E2E_X11
)
target_compile_definitions(workspace_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>" KOVA_E2E_CLIENT="${kova_e2e_client}")
add_dependencies(workspace_e2e_tests kova-desktop kova_e2e_client)
add_test(NAME workspace_launch_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring /usr/bin/env KOVA_E2E_KEYRING=1
          $<TARGET_FILE:workspace_e2e_tests> --gtest_filter=WorkspaceLaunch.*)
set_tests_properties(workspace_launch_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)
# The updates window against a stand-in update endpoint.
kova_add_test(updates_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updates_view_test.cpp
  LIBS kova_fake_workspace_service
)
target_compile_definitions(updates_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(updates_e2e_tests kova-desktop)
# Global shortcuts against a real X server, with another X client holding a chord.
pkg_check_modules(KOVA_E2E_XLIB REQUIRED IMPORTED_TARGET x11)
add_executable(hot_key_holder ${CMAKE_CURRENT_LIST_DIR}/hot_key_holder.cpp)
target_link_libraries(hot_key_holder PRIVATE PkgConfig::KOVA_E2E_XLIB)
kova_add_test(hot_keys_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hot_keys_e2e_test.cpp
)
target_compile_definitions(hot_keys_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_HOT_KEY_HOLDER="$<TARGET_FILE:hot_key_holder>")
add_dependencies(hot_keys_e2e_tests kova-desktop kova-invoke hot_key_holder)

# Another application for the clipboard tests (text entry, concealed copy,
# copy from a named application).
add_executable(clipboard_peer ${CMAKE_CURRENT_LIST_DIR}/clipboard_peer.cpp)
target_link_libraries(clipboard_peer PRIVATE kova_shell PkgConfig::KOVA_E2E_GTK3)
target_include_directories(clipboard_peer PRIVATE ${CMAKE_SOURCE_DIR}/src)

# The GTK clipboard service in this process against other X clients.
kova_add_test(native_clipboard_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_access_test.cpp
  LIBS kova_native_linux PkgConfig::KOVA_E2E_GTK3
)
target_compile_definitions(native_clipboard_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_CLIPBOARD_PEER="$<TARGET_FILE:clipboard_peer>")
set_target_properties(native_clipboard_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
add_dependencies(native_clipboard_tests clipboard_peer)


# Clipboard history and pasting in the real program.
kova_add_test(clipboard_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_history_e2e_test.cpp
)
target_compile_definitions(clipboard_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_CLIPBOARD_PEER="$<TARGET_FILE:clipboard_peer>")
add_dependencies(clipboard_e2e_tests kova-desktop clipboard_peer)
# Snippets pasted into another process, folder suggestions and Slack
# channels, in the real program. The Slack data folder is written in its
# real formats (the store library, Node's serializer).
find_package(leveldb CONFIG REQUIRED)
find_program(KOVA_NODE_PROGRAM node REQUIRED)
kova_add_test(launcher_sources_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_sources_e2e_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/utility/slack/slack_fixture.cpp
  LIBS leveldb::leveldb
)
target_include_directories(launcher_sources_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/utility)
target_compile_definitions(launcher_sources_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_CLIPBOARD_PEER="$<TARGET_FILE:clipboard_peer>" KOVA_NODE="${KOVA_NODE_PROGRAM}")
add_dependencies(launcher_sources_e2e_tests kova-desktop clipboard_peer)
# The launcher window: focus hand-off with another X11 client, the login item.
kova_add_test(launcher_window_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/other_application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_window_test.cpp
  LIBS PkgConfig::KOVA_E2E_X11
)
target_compile_definitions(launcher_window_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(launcher_window_e2e_tests kova-desktop)
# Real keys with xdotool: the global chords, the launcher keeping every key
# and handing the focus back, page chords and the shortcut recorder.
kova_add_test(keyboard_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/other_application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_e2e_test.cpp
  LIBS PkgConfig::KOVA_E2E_X11
)
target_compile_definitions(keyboard_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(keyboard_e2e_tests kova-desktop)

# The chat view against the fake workspace service; the saved session lives
# in a private Secret Service.
add_executable(chat_view_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_view_test.cpp)
target_link_libraries(chat_view_e2e_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main)
target_precompile_headers(chat_view_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(chat_view_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(chat_view_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(chat_view_e2e_tests kova-desktop)
add_test(NAME chat_view_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_view_e2e_tests>)
set_tests_properties(chat_view_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)

# Screen capture with the real tools (maim, slop, ffmpeg) on the shared X server.
kova_add_test(capture_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_e2e_test.cpp
)
target_compile_definitions(capture_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(capture_e2e_tests kova-desktop)

# Desktop tools: the real helper and another application's GTK window, the fake model server,
# the fake workspace service, and the saved session in a private Secret Service.
add_executable(desktop_tools_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_desktop/helper_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tools_e2e_test.cpp)
target_link_libraries(desktop_tools_e2e_tests PRIVATE kova_core kova_fake_workspace_service kova_fake_model_servers GTest::gtest GTest::gtest_main)
target_precompile_headers(desktop_tools_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(desktop_tools_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(desktop_tools_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}" KOVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" AGENT_DESKTOP_FIXTURE="$<TARGET_FILE:agent_desktop_fixture>"
  AGENT_DESKTOP="$<TARGET_FILE:agent-desktop>")
add_dependencies(desktop_tools_e2e_tests kova-desktop agent-desktop agent_desktop_fixture)
add_test(NAME desktop_tools_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:desktop_tools_e2e_tests>)
# The accessibility registry answers slowly on a loaded machine, and the
# helper then finds no bus: this test runs alone.
set_tests_properties(desktop_tools_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE)
# An Arena comparison in the chat window against the fake workspace service.
add_executable(arena_view_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_view_test.cpp)
target_link_libraries(arena_view_e2e_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main)
target_precompile_headers(arena_view_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(arena_view_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(arena_view_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(arena_view_e2e_tests kova-desktop)
add_test(NAME arena_view_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:arena_view_e2e_tests>)
set_tests_properties(arena_view_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)

# Local model chat against the fake model server: the server picker and a
# streamed answer in the launcher.
add_executable(local_chat_view_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_chat_view_test.cpp)
target_link_libraries(local_chat_view_e2e_tests PRIVATE kova_core kova_fake_model_servers GTest::gtest GTest::gtest_main)
target_precompile_headers(local_chat_view_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(local_chat_view_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(local_chat_view_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(local_chat_view_e2e_tests kova-desktop)
add_test(NAME local_chat_view_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:local_chat_view_e2e_tests>)
set_tests_properties(local_chat_view_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)

# The launcher's pages (clipboard, settings, side panel, Textbox, Draw) in
# the real program, with copies made by another X client.
kova_add_test(launcher_pages_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_pages_e2e_test.cpp
)
target_compile_definitions(launcher_pages_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(launcher_pages_e2e_tests kova-desktop)

# The launcher's Kill Process page with a listening child of the test.
kova_add_test(processes_page_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processes_page_test.cpp
)
target_compile_definitions(processes_page_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(processes_page_e2e_tests kova-desktop)
# Mail: the workspace's mail page through the mail host to a notification
# service on the private bus, and the launcher's mail page; the session is
# read from the test keyring.
kova_add_test(mail_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_e2e_test.cpp
  LIBS kova_fake_workspace_service
)
target_compile_definitions(mail_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_FAKE_NOTIFICATION_DAEMON="$<TARGET_FILE:kova-fake-notification-daemon>")
add_dependencies(mail_e2e_tests kova-desktop kova-fake-notification-daemon)
add_test(NAME mail_keyring_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring /usr/bin/env KOVA_E2E_KEYRING=1
          $<TARGET_FILE:mail_e2e_tests>)
set_tests_properties(mail_keyring_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)

# Quit while a command waits for the user in a dialog.
kova_add_test(exit_e2e_tests LABEL e2e SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_e2e_test.cpp
)
target_compile_definitions(exit_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>")
add_dependencies(exit_e2e_tests kova-desktop)
