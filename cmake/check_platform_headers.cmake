# Checks the layer rule for the platform libraries: only native/linux and the
# shell (and the tests that drive them directly) may see GLib, GIO, GTK,
# WebKit or libsecret.
#   cmake -DSOURCE_DIR=… -DCOMPILE_COMMANDS=…/compile_commands.json -P check_platform_headers.cmake
# Two views of the same rule: the compile commands (which targets get the
# libraries' include paths) and the sources (which files name their headers).

cmake_minimum_required(VERSION 3.25)

# Beside the two layers: tests that drive the shell or the X server directly,
# the desktop helper program (a program of its own that links no layer) and
# its test window,
# the build-time icon writer, the benchmarks' bare web view and the text
# recognition benchmark (which draws its screenshot with libvips), the fake
# desktop screen saver and login manager with their clients, and the fake
# notification service.
set(allowed_targets kova_native_linux kova_shell
  shell_clipboard_tests shell_service_tests shell_window_tests launcher_window_e2e_tests keyboard_e2e_tests workspace_e2e_tests kova_keyring_lock
  native_clipboard_tests clipboard_peer
  kova-write-icons kova-bare-webview kova-cold-start-bench
  kova-resident-webview kova-launcher-open-bench recognition_bench
  agent-desktop agent_desktop_fixture
  kova-fake-screen-saver kova_fake_screen_saver_client kova-fake-logind kova_fake_logind_client
  kova-fake-notification-daemon)
# The shell's accessibility-bus test asks its private bus over GDBus itself.
set(allowed_folders native/linux/ src/shell/ tests/e2e/ tests/fakes/keyring/ tests/fakes/display_sleep/ tests/fakes/notifications/ bench/cold_start/ bench/launcher_open/
  tests/shell/accessibility_bus_test.cpp)
set(platform_paths "/(glib-2\\.0|gtk-3\\.0|gdk-pixbuf-2\\.0|webkitgtk-[0-9.]+|libsecret-1|gio-unix-2\\.0|libsoup-[0-9.]+)")
set(platform_includes "^[ \t]*#[ \t]*include[ \t]*<(glib[-./a-z]*|gio/|gobject/|gtk/|gdk/|gdkx\\.h|webkit2/|JavaScriptCore/|jsc/|libsecret/|libsoup/)")

set(faults "")

# 1. Compile commands: the target is the folder the object goes to.
file(STRINGS "${COMPILE_COMMANDS}" commands REGEX "^[ \t]*\"command\":")
foreach(command IN LISTS commands)
  if(NOT command MATCHES "-o [^ ]*CMakeFiles/([^/ ]+)\\.dir/([^ ]*)")
    continue()
  endif()
  set(target "${CMAKE_MATCH_1}")
  set(object "${CMAKE_MATCH_2}")
  if(target IN_LIST allowed_targets)
    continue()
  endif()
  if(command MATCHES "-(I|isystem) *[^ ]*${platform_paths}")
    string(APPEND faults "target ${target} compiles ${object} with the include path of ${CMAKE_MATCH_2}\n")
  endif()
endforeach()

# 2. Sources: no file outside the allowed folders names a platform header.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.h"
  "${SOURCE_DIR}/native/*.cpp" "${SOURCE_DIR}/native/*.hpp" "${SOURCE_DIR}/native/*.h"
  "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.hpp" "${SOURCE_DIR}/tests/*.h"
  "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/bench/*.hpp")
foreach(source IN LISTS sources)
  set(allowed FALSE)
  foreach(folder IN LISTS allowed_folders)
    string(FIND "${source}" "${folder}" at)
    if(at EQUAL 0)
      set(allowed TRUE)
    endif()
  endforeach()
  if(allowed)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" hits REGEX "${platform_includes}")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    string(APPEND faults "${source} includes a platform header: ${hit}\n")
  endforeach()
endforeach()

list(LENGTH commands command_count)
if(command_count EQUAL 0)
  message(FATAL_ERROR "No compile commands in ${COMPILE_COMMANDS}")
endif()
if(faults)
  message(FATAL_ERROR "Only native/linux and the shell may see GLib, GTK, WebKit or libsecret:\n${faults}")
endif()
message(STATUS "Checked ${command_count} compile commands: platform headers stay in native/linux and the shell")
