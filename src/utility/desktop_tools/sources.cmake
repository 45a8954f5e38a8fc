target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tool_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidecar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reminder_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ax_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_approvals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reminders_save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_call.cpp
)
