# Showing the resident launcher against a resident bare GTK + WebKitGTK
# window. Run by hand through bench/launcher_open.sh.
pkg_check_modules(KOVA_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(KOVA_BENCH_X11 REQUIRED IMPORTED_TARGET x11 cairo)
add_executable(kova-resident-webview ${CMAKE_CURRENT_LIST_DIR}/resident_webview.cpp)
target_link_libraries(kova-resident-webview PRIVATE PkgConfig::KOVA_BENCH_GTK)
set_target_properties(kova-resident-webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_executable(kova-launcher-open-bench ${CMAKE_CURRENT_LIST_DIR}/launcher_open_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/x11_window.cpp)
target_include_directories(kova-launcher-open-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e)
target_link_libraries(kova-launcher-open-bench PRIVATE nlohmann_json::nlohmann_json PkgConfig::KOVA_BENCH_X11)
target_compile_definitions(kova-launcher-open-bench PRIVATE
  KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_RESIDENT_WEBVIEW="$<TARGET_FILE:kova-resident-webview>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(kova-launcher-open-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(kova-launcher-open-bench kova-desktop kova-resident-webview)
