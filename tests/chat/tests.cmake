kova_add_test(chat_tests LABEL chat SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pass_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_timer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_activity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversations_test.cpp
  LIBS kova_fake_workspace_service
)
