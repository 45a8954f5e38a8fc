kova_add_test(shell_tests LABEL shell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/window_fit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/second_launch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_commands_test.cpp
)

# The shell library's pure parts; linking GTK needs no display.
kova_add_test(shell_menu_tests LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_accelerator_test.cpp LIBS kova_shell)

# The service table, its argument reader and the path, image and navigation
# rules; GTK is linked but no display is opened.
# The image service's test decodes the PNGs it answers with.
pkg_check_modules(KOVA_TEST_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
kova_add_test(shell_service_tests LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_services_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_menu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_bus_test.cpp
  LIBS kova_shell PkgConfig::KOVA_TEST_PIXBUF)
# GLib's flags define _REENTRANT, which the shared test header was built without.
set_target_properties(shell_service_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# The icon files and the desktop entry's install step.
kova_add_test(shell_desktop_entry_tests LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_test.cpp)
target_compile_definitions(shell_desktop_entry_tests PRIVATE KOVA_CMAKE="${CMAKE_COMMAND}")
add_dependencies(shell_desktop_entry_tests kova_icon_files)
