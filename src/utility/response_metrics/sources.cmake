target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metrics_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_inference_stats.cpp
)
