find_package(date REQUIRED COMPONENTS date-tz)
pkg_check_modules(KOVA_LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(KOVA_ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)
target_link_libraries(kova_core PRIVATE date::date-tz PkgConfig::KOVA_LIBICAL PkgConfig::KOVA_ICU_I18N)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/calendar_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_details.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_purpose.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_calendar_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_calendars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meeting_links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/occurrences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/travel_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/travel_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_calendar_commands.cpp)
