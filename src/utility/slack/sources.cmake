target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/slack_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slack_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/root_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_visits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_data.cpp)
