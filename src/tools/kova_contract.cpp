// kova-contract: prints the TypeScript module that types the front end's
// command calls, from the command table this build links.
//
//   kova-contract > web/src/desktop/commands.generated.ts

#include <iostream>

#include "main/command_spec.hpp"
#include "tools/typescript_contract.hpp"

int main(int argc, char**) {
    if (argc != 1) {
        std::cerr << "usage: kova-contract > web/src/desktop/commands.generated.ts\n";
        return 2;
    }
    std::cout << kova_desktop::contract::typescript_module(kova_desktop::command_table());
    return std::cout.good() ? 0 : 1;
}
