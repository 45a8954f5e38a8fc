# The launcher core and the local store.
pkg_check_modules(KOVA_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(KOVA_ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)

# The shortcut catalogue and the reserved chords are one data file each,
# shared with the front end and embedded here at configure time.
file(READ ${CMAKE_SOURCE_DIR}/config/shortcut-catalog.json KOVA_SHORTCUT_CATALOG)
file(READ ${CMAKE_SOURCE_DIR}/config/reserved-chords.json KOVA_RESERVED_CHORDS)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/config/shortcut-catalog.json ${CMAKE_SOURCE_DIR}/config/reserved-chords.json)
configure_file(${CMAKE_CURRENT_LIST_DIR}/shortcuts/shortcut_data.hpp.in
  ${CMAKE_BINARY_DIR}/generated/utility/shortcuts/shortcut_data.hpp @ONLY)

target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/store/sqlite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings/settings_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings/icon_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings/launcher_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/chord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/linux_chord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/launcher_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts/shortcut_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/unicode_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_time_zone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/sha256_hex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/privacy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/thumbnail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/clipboard_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/pasteboard_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/capture_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/pasting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard/watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcome/welcome_tour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_window/launcher_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_window/focus_handoff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_window/launcher_window_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_item/start_at_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_item/status_item.cpp
)
target_link_libraries(kova_core PRIVATE PkgConfig::KOVA_SQLITE3 PkgConfig::KOVA_ICU OpenSSL::Crypto)
