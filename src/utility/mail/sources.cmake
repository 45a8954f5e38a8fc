target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/launcher_mail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_search_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_settings_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_mail_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sealed_box.cpp)
