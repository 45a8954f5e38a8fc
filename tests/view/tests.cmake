kova_add_test(view_tests LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_window_test.cpp)
