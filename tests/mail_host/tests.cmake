kova_add_test(mail_host_tests LABEL mail SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mail_command_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_host_messages_test.cpp
)
