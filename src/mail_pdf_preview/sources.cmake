target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/preview_downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_folder.cpp
)
