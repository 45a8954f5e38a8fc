pkg_check_modules(KOVA_LIBIDN2 REQUIRED IMPORTED_TARGET libidn2)
target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mcp_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/address_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grant.cpp ${CMAKE_CURRENT_LIST_DIR}/mcp_fetch.cpp ${CMAKE_CURRENT_LIST_DIR}/mcp_secret.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_listeners.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_callback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rpc_answer_cut.cpp)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_LIBIDN2)
