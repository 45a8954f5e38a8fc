target_sources(kova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/local_chat_commands.cpp)
