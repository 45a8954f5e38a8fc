find_package(ZLIB REQUIRED)
kova_add_test(chat_media_tests LABEL chat SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_images_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_images_invoke_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skills_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_pages_test.cpp
  LIBS ZLIB::ZLIB
)
add_dependencies(chat_media_tests kova-invoke)

# A chat turn carrying an image and a skill, and a stored turn image, over
# real HTTP to the fake service; the saved session needs the Secret Service.
add_executable(chat_media_invoke_tests ${CMAKE_CURRENT_LIST_DIR}/chat_media_invoke_test.cpp)
target_link_libraries(chat_media_invoke_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_precompile_headers(chat_media_invoke_tests REUSE_FROM kova_test_support)
target_include_directories(chat_media_invoke_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(chat_media_invoke_tests PRIVATE KOVA_INVOKE="$<TARGET_FILE:kova-invoke>")
add_test(NAME chat_media_invoke_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_media_invoke_tests>)
set_tests_properties(chat_media_invoke_tests PROPERTIES LABELS chat TIMEOUT 300)
