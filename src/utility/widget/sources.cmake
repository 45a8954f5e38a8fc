target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/widget_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_policy.cpp
)
