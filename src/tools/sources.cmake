# The application's icon in the desktop's icon theme and its desktop entry.
# `cmake --install <build> --component desktop-entry --prefix <data folder>`
# (scripts/run does it with $XDG_DATA_HOME) makes the desktop list Kova with
# its icon and match its windows to the entry.
pkg_check_modules(KOVA_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(kova-write-icons ${CMAKE_CURRENT_LIST_DIR}/write_icon_files.cpp)
target_link_libraries(kova-write-icons PRIVATE kova_core PkgConfig::KOVA_PIXBUF)

# The files the configuration's packaging section names.
set(kova_icon_png ${CMAKE_BINARY_DIR}/icons/icon.png)
set(kova_icon_png_128 ${CMAKE_BINARY_DIR}/icons/128x128.png)
add_custom_command(
  OUTPUT ${kova_icon_png} ${kova_icon_png_128}
  COMMAND kova-write-icons ${CMAKE_BINARY_DIR}
  DEPENDS kova-write-icons
  COMMENT "Writing the application's icon files"
  VERBATIM)
add_custom_target(kova_icon_files ALL DEPENDS ${kova_icon_png} ${kova_icon_png_128})

# Exec holds the built program's absolute path, quoted as desktop entries
# quote arguments.
set(kova_desktop_exec "${CMAKE_BINARY_DIR}/kova-desktop")
string(REPLACE "\\" "\\\\\\\\" kova_desktop_exec "${kova_desktop_exec}")
string(REPLACE "\"" "\\\"" kova_desktop_exec "${kova_desktop_exec}")
string(REPLACE "`" "\\`" kova_desktop_exec "${kova_desktop_exec}")
string(REPLACE "$" "\\$" kova_desktop_exec "${kova_desktop_exec}")
string(REPLACE "%" "%%" kova_desktop_exec "${kova_desktop_exec}")
set(kova_desktop_exec "\"${kova_desktop_exec}\"")
set(KOVA_PRODUCT_NAME "Kova")
configure_file(${CMAKE_SOURCE_DIR}/config/kova-desktop.desktop.in ${CMAKE_BINARY_DIR}/kova-desktop.desktop @ONLY)

install(FILES ${kova_icon_png} DESTINATION icons/hicolor/512x512/apps RENAME kova-desktop.png
  COMPONENT desktop-entry EXCLUDE_FROM_ALL)
install(FILES ${kova_icon_png_128} DESTINATION icons/hicolor/128x128/apps RENAME kova-desktop.png
  COMPONENT desktop-entry EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/kova-desktop.desktop DESTINATION applications
  COMPONENT desktop-entry EXCLUDE_FROM_ALL)
