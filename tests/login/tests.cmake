kova_add_test(login_tests LABEL session SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_return_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/return_http_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved_session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_connected_test.cpp
  LIBS kova_fake_workspace_service
)

# Locks the keyring through libsecret, which only this helper and
# native/linux see.
add_library(kova_keyring_lock STATIC ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/lock_collections.cpp)
target_include_directories(kova_keyring_lock PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
target_link_libraries(kova_keyring_lock PRIVATE PkgConfig::KOVA_LIBSECRET)

# Tests that need the Secret Service run as one process inside a private
# D-Bus session with an unlocked gnome-keyring.
add_executable(login_keyring_tests
  ${CMAKE_CURRENT_LIST_DIR}/keyring_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_invoke_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_invoke_test.cpp
)
target_link_libraries(login_keyring_tests PRIVATE kova_core kova_fake_workspace_service kova_keyring_lock
  GTest::gtest GTest::gtest_main)
target_precompile_headers(login_keyring_tests REUSE_FROM kova_test_support)
target_compile_definitions(login_keyring_tests PRIVATE
  KOVA_INVOKE="$<TARGET_FILE:kova-invoke>"
  KOVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_test(NAME login_keyring_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:login_keyring_tests>
          --gtest_filter=-*Locked*)
add_test(NAME login_locked_keyring_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:login_keyring_tests>
          --gtest_filter=*Locked*)
set_tests_properties(login_keyring_tests login_locked_keyring_tests PROPERTIES LABELS session TIMEOUT 300)
