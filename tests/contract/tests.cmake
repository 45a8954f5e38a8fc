kova_add_test(contract_tests LABEL contract SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/typescript_contract_test.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/typescript_contract.cpp
)
target_compile_definitions(contract_tests PRIVATE KOVA_CONTRACT="$<TARGET_FILE:kova-contract>")
add_dependencies(contract_tests kova-contract)
