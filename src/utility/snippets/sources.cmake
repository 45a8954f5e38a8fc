target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/snippets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snippet_commands.cpp
)
