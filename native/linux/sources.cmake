pkg_check_modules(KOVA_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(KOVA_GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/secret_service_keyring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gio_browser_opener.cpp
)
target_link_libraries(kova_core PUBLIC PkgConfig::KOVA_LIBSECRET PkgConfig::KOVA_GIO_UNIX)
