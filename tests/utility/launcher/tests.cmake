find_package(ZLIB REQUIRED)

add_executable(launch_recorder ${CMAKE_CURRENT_LIST_DIR}/launch_recorder.cpp)

kova_add_test(launcher_feature_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/quicklinks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apps_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/learning_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snippets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_suggestions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcuts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_apps_invoke_test.cpp
  LIBS ZLIB::ZLIB
)
target_include_directories(launcher_feature_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/utility)
target_compile_definitions(launcher_feature_tests PRIVATE KOVA_LAUNCH_RECORDER="$<TARGET_FILE:launch_recorder>")
add_dependencies(launcher_feature_tests launch_recorder kova-invoke)
