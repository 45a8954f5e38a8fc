kova_add_test(json_tests LABEL json SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/strict_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schema_test.cpp
)
