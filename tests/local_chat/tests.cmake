kova_add_test(local_chat_tests LABEL local_chat SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_servers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_chat_stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/answer_batch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_tool_loop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_desktop_chat_test.cpp
  LIBS kova_fake_model_servers
)
add_dependencies(local_chat_tests kova-listening-fixture fake_agent_desktop)
target_compile_definitions(local_chat_tests PRIVATE KOVA_LISTENING_FIXTURE="$<TARGET_FILE:kova-listening-fixture>"
  FAKE_AGENT_DESKTOP="$<TARGET_FILE:fake_agent_desktop>")
