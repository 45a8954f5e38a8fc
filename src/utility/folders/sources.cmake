target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/folder_ranking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_commands.cpp
)
