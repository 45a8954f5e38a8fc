target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title_bar_script.cpp
)
