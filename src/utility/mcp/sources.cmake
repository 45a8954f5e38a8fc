pkg_check_modules(KOVA_LIBIDN2 REQUIRED IMPORTED_TARGET libidn2)
target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mcp_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/address_guard.cpp)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_LIBIDN2)
