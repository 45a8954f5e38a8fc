target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/local_chat_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_store_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_local_chat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server/local_model_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server/discover_servers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server/model_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/local_chat_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/local_system_prompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply/local_stream_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply/local_model_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/tool_call_deltas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/local_tool_definitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/local_tool_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/local_tool_activity.cpp
)
