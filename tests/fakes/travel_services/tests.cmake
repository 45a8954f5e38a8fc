# A route service and a search service on loopback for the travel estimates.
pkg_check_modules(KOVA_TRAVEL_FAKE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(kova_fake_travel_services STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_travel_services.cpp)
target_include_directories(kova_fake_travel_services PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kova_fake_travel_services PUBLIC PkgConfig::KOVA_TRAVEL_FAKE_HTTPLIB Threads::Threads)
