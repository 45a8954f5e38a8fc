target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/recent_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/recent_items.cpp)
