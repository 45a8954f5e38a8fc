target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/desktop_tool_commands.cpp)
