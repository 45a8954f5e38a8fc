target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/skill_commands.cpp)
