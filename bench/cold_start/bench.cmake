# Cold start to a painted main window against a bare GTK + WebKitGTK window.
# Run by hand through bench/cold_start.sh.
pkg_check_modules(KOVA_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(KOVA_BENCH_X11 REQUIRED IMPORTED_TARGET x11 cairo)
add_executable(kova-bare-webview ${CMAKE_CURRENT_LIST_DIR}/bare_webview.cpp)
target_link_libraries(kova-bare-webview PRIVATE PkgConfig::KOVA_BENCH_GTK)
set_target_properties(kova-bare-webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_executable(kova-cold-start-bench ${CMAKE_CURRENT_LIST_DIR}/cold_start_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_session.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/x11_window.cpp)
target_include_directories(kova-cold-start-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e)
target_link_libraries(kova-cold-start-bench PRIVATE nlohmann_json::nlohmann_json PkgConfig::KOVA_BENCH_X11)
target_compile_definitions(kova-cold-start-bench PRIVATE
  KOVA_DESKTOP="$<TARGET_FILE:kova-desktop>"
  KOVA_BARE_WEBVIEW="$<TARGET_FILE:kova-bare-webview>"
  KOVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(kova-cold-start-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(kova-cold-start-bench kova-desktop kova-bare-webview)
