target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_commands.cpp
)
