# The visuals of a reply in the real program: a chart, a diagram, a reply form
# and a PDF citation opened in the reader, against the fake workspace service.
add_executable(chat_visuals_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/../desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_visuals_e2e_test.cpp)
target_link_libraries(chat_visuals_e2e_tests PRIVATE kova_core kova_fake_workspace_service GTest::gtest GTest::gtest_main ZLIB::ZLIB)
target_precompile_headers(chat_visuals_e2e_tests REUSE_FROM kova_test_support)
target_include_directories(chat_visuals_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(chat_visuals_e2e_tests PRIVATE KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(chat_visuals_e2e_tests kova-desktop)
add_test(NAME chat_visuals_e2e_tests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fakes/keyring/with-unlocked-keyring $<TARGET_FILE:chat_visuals_e2e_tests>)
set_tests_properties(chat_visuals_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)
