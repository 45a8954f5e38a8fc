kova_add_test(native_performance_tests LABEL launcher SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/native_performance_test.cpp
  LIBS kova_fake_workspace_service
)
