target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/process_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/process_list.cpp)
