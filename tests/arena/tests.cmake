kova_add_test(arena_tests LABEL chat SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/arena_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_service_test.cpp
  LIBS kova_fake_workspace_service
)
