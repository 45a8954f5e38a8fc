target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mail_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_host_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_host_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_host_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_cut.cpp
)
