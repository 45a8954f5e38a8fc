# What a chat message carries and shows in the real program: a pasted image,
# a skill and an interactive preview, against the fake workspace service.
add_executable(chat_media_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_media_e2e_test.cpp)
target_link_libraries(chat_media_e2e_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_precompile_headers(chat_media_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(chat_media_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(chat_media_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(chat_media_e2e_tests kova-desktop)
add_test(NAME chat_media_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_media_e2e_tests>)
set_tests_properties(chat_media_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)
