kova_add_test(downloads_tests LABEL shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads_test.cpp)
