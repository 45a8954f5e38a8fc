pkg_check_modules(KOVA_OPENSSL REQUIRED IMPORTED_TARGET openssl)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/saved_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_handoff.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_OPENSSL)
