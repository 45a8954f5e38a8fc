kova_add_test(calendar_tests LABEL calendar SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calendar_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostile_calendar_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_feed_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_event_change_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_calendar_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/travel_estimate_test.cpp
  LIBS kova_fake_workspace_service kova_fake_travel_services
)
add_dependencies(calendar_tests kova-invoke)
