kova_add_test(launcher_window_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/launcher_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xdg_autostart_test.cpp
)
