target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mail_host.cpp
)
