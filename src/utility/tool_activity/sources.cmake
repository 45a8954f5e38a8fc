pkg_check_modules(KOVA_TOOL_ACTIVITY_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tool_activity.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_TOOL_ACTIVITY_CRYPTO)
