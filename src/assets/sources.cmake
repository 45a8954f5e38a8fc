# The embedded front end and the two schemes that serve pages and local files.
pkg_check_modules(KOVA_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/asset_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/beneath_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_ranges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheme_types.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_BROTLIDEC)

# The asset table is generated in the build tree from the front end's build
# output: the front end is built (Vite) and every file compressed on its own.
# The build fails when the front end cannot be built or its output is
# missing; nothing is embedded silently empty.
find_program(KOVA_NODE node REQUIRED)
find_program(KOVA_NPM npm REQUIRED)
# The strongest setting costs about 15 times the time of 9 for some 7 % less
# size, so only release builds pay for it.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(kova_default_brotli_quality 11)
else()
  set(kova_default_brotli_quality 9)
endif()
set(KOVA_WEB_BROTLI_QUALITY ${kova_default_brotli_quality} CACHE STRING "Brotli quality (0-11) of the embedded front end")
set(kova_web_dir ${CMAKE_SOURCE_DIR}/web)
set(kova_web_generated ${CMAKE_BINARY_DIR}/generated/assets)
file(GLOB_RECURSE kova_web_inputs CONFIGURE_DEPENDS
  ${kova_web_dir}/src/* ${kova_web_dir}/public/*)
list(APPEND kova_web_inputs
  ${kova_web_dir}/index.html ${kova_web_dir}/package.json ${kova_web_dir}/package-lock.json
  ${kova_web_dir}/vite.config.ts ${kova_web_dir}/build-defines.ts ${kova_web_dir}/tsconfig.json
  ${CMAKE_SOURCE_DIR}/scripts/embed-web.mjs
  # The front end carries the shortcut catalogue from the core's data files.
  ${CMAKE_SOURCE_DIR}/config/shortcut-catalog.json ${CMAKE_SOURCE_DIR}/config/reserved-chords.json)
add_custom_command(
  OUTPUT ${kova_web_generated}/web_assets.cpp ${kova_web_generated}/web_assets.bin
  COMMAND ${CMAKE_COMMAND} -E env KOVA_MEDIA_ORIGIN=${KOVA_MEDIA_ORIGIN} KOVA_SERVICE_ORIGIN=${KOVA_SERVICE_ORIGIN}
    ${KOVA_NODE} ${CMAKE_SOURCE_DIR}/scripts/embed-web.mjs
    --web ${kova_web_dir} --dist ${CMAKE_BINARY_DIR}/web/dist
    --cpp ${kova_web_generated}/web_assets.cpp --blob ${kova_web_generated}/web_assets.bin
    --identifier ${KOVA_IDENTIFIER} --quality ${KOVA_WEB_BROTLI_QUALITY}
  DEPENDS ${kova_web_inputs}
  COMMENT "Building and embedding the front end"
  VERBATIM USES_TERMINAL)
set_source_files_properties(${kova_web_generated}/web_assets.cpp PROPERTIES
  OBJECT_DEPENDS ${kova_web_generated}/web_assets.bin)
add_library(kova_web_assets STATIC ${kova_web_generated}/web_assets.cpp)
target_link_libraries(kova_web_assets PUBLIC kova_core)
target_link_libraries(kova-desktop PRIVATE kova_web_assets)
