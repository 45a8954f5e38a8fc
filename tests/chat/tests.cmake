find_package(ZLIB REQUIRED)
kova_add_test(chat_tests LABEL chat SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pass_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_timer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_activity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversations_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_chat_test.cpp
  LIBS kova_fake_workspace_service ZLIB::ZLIB
)
target_compile_definitions(chat_tests PRIVATE FAKE_AGENT_DESKTOP="$<TARGET_FILE:fake_agent_desktop>")
add_dependencies(chat_tests fake_agent_desktop)
# The whole turn through kova-invoke needs the Secret Service for the saved
# session: one process inside a private D-Bus session with an unlocked keyring.
add_executable(chat_invoke_tests ${CMAKE_CURRENT_LIST_DIR}/chat_invoke_test.cpp)
target_link_libraries(chat_invoke_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main)
target_precompile_headers(chat_invoke_tests REUSE_FROM kova_test_support)
target_include_directories(chat_invoke_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(chat_invoke_tests PRIVATE KOVA_INVOKE="$<TARGET_FILE:kova-invoke>")
add_test(NAME chat_invoke_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_invoke_tests>)
set_tests_properties(chat_invoke_tests PROPERTIES LABELS chat TIMEOUT 300)
