# The scripted stand-in for the desktop helper program.
add_executable(fake_agent_desktop ${CMAKE_CURRENT_LIST_DIR}/fake_agent_desktop.cpp)
target_link_libraries(fake_agent_desktop PRIVATE nlohmann_json::nlohmann_json)
