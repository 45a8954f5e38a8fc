pkg_check_modules(KOVA_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/secret_service_keyring.cpp)
target_link_libraries(kova_core PUBLIC PkgConfig::KOVA_LIBSECRET)
