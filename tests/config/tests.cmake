kova_add_test(config_tests LABEL config SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/access_control_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_config_test.cpp
)
