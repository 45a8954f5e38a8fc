kova_add_test(system_settings_tests LABEL utility SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/system_settings_test.cpp
)
add_dependencies(system_settings_tests kova-invoke)
