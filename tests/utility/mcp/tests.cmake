kova_add_test(address_guard_tests LABEL mcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/address_guard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mcp_fetch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mcp_sign_in_test.cpp
  LIBS kova_fake_model_servers kova_fake_workspace_service
)

# The sign-in text lives in the Secret Service: one process inside a private
# D-Bus session with an unlocked keyring.
add_executable(mcp_secret_tests ${CMAKE_CURRENT_LIST_DIR}/mcp_secret_test.cpp)
target_link_libraries(mcp_secret_tests PRIVATE kova_core GTest::gtest GTest::gtest_main)
target_precompile_headers(mcp_secret_tests REUSE_FROM kova_test_support)
target_include_directories(mcp_secret_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME mcp_secret_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:mcp_secret_tests>)
set_tests_properties(mcp_secret_tests PROPERTIES LABELS mcp TIMEOUT 300)
