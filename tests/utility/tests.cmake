find_package(ZLIB REQUIRED)

add_executable(clipboard_writer ${CMAKE_CURRENT_LIST_DIR}/clipboard_writer.cpp)
target_link_libraries(clipboard_writer PRIVATE kova_core)

kova_add_test(utility_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privacy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_housekeeping_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_watcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/durability_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_state_test.cpp
  LIBS ZLIB::ZLIB
)
target_compile_definitions(utility_tests PRIVATE KOVA_CLIPBOARD_WRITER="$<TARGET_FILE:clipboard_writer>")
add_dependencies(utility_tests clipboard_writer)
