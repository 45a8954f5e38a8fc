# The desktop shell: GTK 3 windows and WebKitGTK 4.1 web views. Only the
# program links it; kova_core and every headless test stay free of it.
pkg_check_modules(KOVA_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(KOVA_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(KOVA_APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
# The X server's own view of the keyboard focus.
pkg_check_modules(KOVA_SHELL_X11 REQUIRED IMPORTED_TARGET gdk-x11-3.0 x11)
add_library(kova_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/question_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outside_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_chrome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_menu_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_menu_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_scheme.cpp
)
if(KOVA_TEST_HOOKS)
  target_sources(kova_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_driver.cpp)
endif()
# GTK and WebKit stay private: the shell's headers declare what they need.
target_link_libraries(kova_shell PUBLIC kova_core PRIVATE PkgConfig::KOVA_GTK3 PkgConfig::KOVA_WEBKIT PkgConfig::KOVA_APPINDICATOR PkgConfig::KOVA_SHELL_X11)
target_precompile_headers(kova_shell PRIVATE ${kova_common_pch} <gtk/gtk.h> <webkit2/webkit2.h>)
target_link_libraries(kova-desktop PRIVATE kova_shell)
