# Built-in configuration, permission data and resolved access.
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/permission_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capability_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_icon.cpp
)

# The permission catalogue and the grants are data files under config/; they
# are compiled into the program as text and read once when the application
# context is made. Regenerated whenever a data file changes.
set(kova_permission_files ${CMAKE_SOURCE_DIR}/config/permissions/catalogue.json)
file(GLOB kova_capability_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/capabilities/*.json)
list(SORT kova_capability_files)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${kova_permission_files} ${kova_capability_files})

file(READ ${CMAKE_SOURCE_DIR}/config/permissions/catalogue.json kova_catalogue_text)
set(kova_capability_entries "")
foreach(file ${kova_capability_files})
  file(READ ${file} text)
  string(APPEND kova_capability_entries "        R\"kova_data(${text})kova_data\",\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/config/permission_data.cpp CONTENT
"// Generated from config/permissions and config/capabilities. Do not edit.
#include \"config/permission_catalogue.hpp\"

namespace kova_desktop::config {

std::string_view builtin_catalogue_text() {
    return R\"kova_data(@kova_catalogue_text@)kova_data\";
}

std::vector<std::string_view> builtin_capability_texts() {
    return {
@kova_capability_entries@    };
}

}  // namespace kova_desktop::config
" @ONLY)
target_sources(kova_core PRIVATE ${CMAKE_BINARY_DIR}/generated/config/permission_data.cpp)
