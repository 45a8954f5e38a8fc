target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/learned_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/learning_commands.cpp)
