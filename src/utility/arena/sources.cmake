target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arena_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_rubric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arena_commands.cpp
)
