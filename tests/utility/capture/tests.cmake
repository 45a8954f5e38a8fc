kova_add_test(capture_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
)

find_package(date REQUIRED COMPONENTS date-tz)
kova_add_test(capture_recents_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/recents_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_items_test.cpp
  LIBS date::date-tz ZLIB::ZLIB
)

kova_add_test(capture_delivery_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/destination_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sigv4_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_upload_test.cpp
  LIBS kova_fake_workspace_service
)

# Destinations and deliveries that use the Secret Service run as one process
# inside a private D-Bus session with an unlocked gnome-keyring.
add_executable(capture_keyring_tests ${CMAKE_CURRENT_LIST_DIR}/delivery_test.cpp)
target_link_libraries(capture_keyring_tests PRIVATE kova_core kova_test_support kova_fake_workspace_service
  kova_fake_s3_service GTest::gtest GTest::gtest_main)
target_include_directories(capture_keyring_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_precompile_headers(capture_keyring_tests REUSE_FROM kova_test_support)
add_test(NAME capture_keyring_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:capture_keyring_tests>)
set_tests_properties(capture_keyring_tests PROPERTIES LABELS utility TIMEOUT 300)
