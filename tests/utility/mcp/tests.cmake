kova_add_test(address_guard_tests LABEL mcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/address_guard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_image_test.cpp
  LIBS kova_fake_model_servers kova_fake_workspace_service
)
