kova_add_test(updates_tests LABEL updates SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/release_notes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_status_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cpp
  LIBS kova_fake_workspace_service
)
