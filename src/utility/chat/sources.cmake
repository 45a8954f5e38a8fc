target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sse_framer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pass_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_streams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_cancel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_workspace_chat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_turn_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/annotate.cpp
)
