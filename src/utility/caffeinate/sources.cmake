target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caffeinate_tray.cpp)

# The status item's pictures, built into the program as SVG text.
set(kova_tray_pictures "// Generated from src/utility/caffeinate/icons at configure time.\n#pragma once\n#include <string_view>\nnamespace kova_desktop::utility::tray_pictures {\n")
foreach(name monochrome golden-chick-light golden-chick-dark full-color-light full-color-dark)
  set(picture ${CMAKE_CURRENT_LIST_DIR}/icons/${name}.svg)
  file(READ ${picture} svg)
  string(STRIP "${svg}" svg)
  string(MAKE_C_IDENTIFIER ${name} id)
  string(APPEND kova_tray_pictures "inline constexpr std::string_view ${id} = R\"svg(${svg})svg\";\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${picture})
endforeach()
string(APPEND kova_tray_pictures "}  // namespace kova_desktop::utility::tray_pictures\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/utility/caffeinate/tray_pictures.hpp CONTENT "${kova_tray_pictures}" @ONLY)
