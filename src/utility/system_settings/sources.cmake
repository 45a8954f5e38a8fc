target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/system_settings_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_settings_commands.cpp
)
