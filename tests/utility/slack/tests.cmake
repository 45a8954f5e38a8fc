# The store library writes the fixture stores; the program itself reads
# them with its own reader. Node serializes the fixture values.
find_package(leveldb CONFIG REQUIRED)
find_program(KOVA_NODE_PROGRAM node REQUIRED)

kova_add_test(slack_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/slack_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_index_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slack_commands_test.cpp
  LIBS leveldb::leveldb
)
target_include_directories(slack_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/utility)
target_compile_definitions(slack_tests PRIVATE KOVA_NODE="${KOVA_NODE_PROGRAM}")
