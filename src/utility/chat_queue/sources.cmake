target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/follow_up_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_command.cpp
)
