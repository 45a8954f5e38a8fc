find_package(OpenSSL REQUIRED)
pkg_check_modules(KOVA_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
kova_add_test(assets_tests LABEL assets SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/page_scheme_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_scheme_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_assets_test.cpp
  LIBS kova_web_assets PkgConfig::KOVA_BROTLIENC OpenSSL::Crypto)

# The generator refuses to embed a missing or incomplete front-end build.
add_test(NAME EmbedWeb.RefusesMissingBuildOutput
  COMMAND ${KOVA_NODE} ${CMAKE_SOURCE_DIR}/scripts/embed-web.mjs --no-build
    --dist ${CMAKE_CURRENT_BINARY_DIR}/no-such-dist --cpp ${CMAKE_CURRENT_BINARY_DIR}/unused.cpp
    --blob ${CMAKE_CURRENT_BINARY_DIR}/unused.bin)
set_tests_properties(EmbedWeb.RefusesMissingBuildOutput PROPERTIES LABELS assets
  PASS_REGULAR_EXPRESSION "build output .*no-such-dist is missing")
add_test(NAME EmbedWeb.RefusesOutputWithoutEntryPage
  COMMAND ${KOVA_NODE} ${CMAKE_SOURCE_DIR}/scripts/embed-web.mjs --no-build
    --dist ${CMAKE_SOURCE_DIR}/web/src/views --cpp ${CMAKE_CURRENT_BINARY_DIR}/unused.cpp
    --blob ${CMAKE_CURRENT_BINARY_DIR}/unused.bin)
set_tests_properties(EmbedWeb.RefusesOutputWithoutEntryPage PROPERTIES LABELS assets
  PASS_REGULAR_EXPRESSION "has no index.html")
