# Start-up, presentation, menu and window events of the application shell:
# the parts that need no window system live in kova_core.
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/presentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_commands.cpp
)
set(KOVA_SOURCE_ADDRESS "https://kova.app/desktop/source" CACHE STRING "The project's source-code page")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/shell_commands.cpp PROPERTIES
  COMPILE_DEFINITIONS "KOVA_SOURCE_ADDRESS=\"${KOVA_SOURCE_ADDRESS}\"")
