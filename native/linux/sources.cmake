# The Linux implementations of the platform interfaces. GLib, GIO and
# libsecret stay private to this target: the layers above see only native/.
pkg_check_modules(KOVA_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(KOVA_GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(KOVA_VIPS REQUIRED IMPORTED_TARGET vips)
pkg_check_modules(KOVA_GTK_X11 REQUIRED IMPORTED_TARGET gtk+-3.0 gdk-x11-3.0 x11 xtst xres)
pkg_check_modules(KOVA_KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
pkg_check_modules(KOVA_WNCK REQUIRED IMPORTED_TARGET libwnck-3.0 gdk-x11-3.0 x11)
pkg_check_modules(KOVA_XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(KOVA_XSS REQUIRED IMPORTED_TARGET xscrnsaver)
pkg_check_modules(KOVA_TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(KOVA_LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(KOVA_POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
add_library(kova_native_linux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/secret_service_keyring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gio_browser_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gio_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xdg_user_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vips_thumbnail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vips_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vips_jpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vips_jpeg_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_clipboard_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wnck_window_focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xdg_autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gio_application_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keybinder_hot_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tesseract_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_child_processes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_process_instances.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_loopback_listeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_net_tcp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_saver_inhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logind_idle_inhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_screen_saver_suspension.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_holding_display_sleep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_settings_panels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_accessibility_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xbel_recent_file_activity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/libnotify_notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_entry_badge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gio_mail_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_pdf_documents.cpp
)
target_link_libraries(kova_native_linux
  PUBLIC kova_native
  PRIVATE PkgConfig::KOVA_LIBSECRET PkgConfig::KOVA_GIO_UNIX PkgConfig::KOVA_VIPS PkgConfig::KOVA_GTK_X11
          PkgConfig::KOVA_KEYBINDER PkgConfig::KOVA_WNCK PkgConfig::KOVA_XRANDR PkgConfig::KOVA_XSS PkgConfig::KOVA_TESSERACT
          PkgConfig::KOVA_LIBNOTIFY PkgConfig::KOVA_POPPLER
          # Tesseract's OpenMP runtime, whose team sizes recognition bounds.
          gomp)
# The clipboard history makes its previews through the image functions, so
# the features link the implementation, without its headers; the platform
# services reach the features only through native::Platform.
target_link_libraries(kova_core PRIVATE kova_native_linux)
