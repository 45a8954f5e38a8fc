kova_add_test(mail_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/recent_mail_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_mail_test.cpp
  LIBS kova_fake_workspace_service
)
