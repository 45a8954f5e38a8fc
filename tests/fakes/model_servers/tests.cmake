# The fake model servers: a library for the local chat tests, and a program
# that stands in for a model server process found by its name.
pkg_check_modules(KOVA_MODEL_FAKE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(kova_fake_model_servers STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_model_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_network.cpp)
target_include_directories(kova_fake_model_servers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_model_servers PUBLIC PkgConfig::KOVA_MODEL_FAKE_HTTPLIB Threads::Threads)

add_executable(kova-listening-fixture ${CMAKE_CURRENT_LIST_DIR}/listening_fixture.cpp)
