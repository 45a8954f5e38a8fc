pkg_check_modules(KOVA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ticket_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_return.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_HTTPLIB)
