find_package(yaml-cpp REQUIRED)
target_sources(kova_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/skill_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skill_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skill_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skill_file.cpp
)
target_link_libraries(kova_core PRIVATE yaml-cpp)
