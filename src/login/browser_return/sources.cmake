target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ticket_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/return_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_return.cpp
)
