# Snappy uncompresses the store's blocks and values; the store's own file
# formats are read here, without the store's library.
pkg_check_modules(KOVA_SNAPPY REQUIRED IMPORTED_TARGET snappy)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bounded_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crc32c.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leveldb_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leveldb_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/v8_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_store.cpp)
target_link_libraries(kova_core PUBLIC PkgConfig::KOVA_SNAPPY)
