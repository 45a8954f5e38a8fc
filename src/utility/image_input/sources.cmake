target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/remote_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pasted_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachments.cpp
)
