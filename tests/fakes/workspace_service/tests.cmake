# The fake workspace service: a library that tests of every workspace feature link.
pkg_check_modules(KOVA_FAKE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(kova_fake_workspace_service STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_workspace_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_arena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_calendar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_file_uploads.cpp)
target_include_directories(kova_fake_workspace_service PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_workspace_service PUBLIC kova_test_support PkgConfig::KOVA_FAKE_HTTPLIB Threads::Threads)
