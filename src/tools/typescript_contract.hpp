#pragma once
// Writes the page side's view of the command table as a TypeScript module:
// each command's name and the shape of its argument object, so the front
// end's `invoke` refuses a misspelt command or a wrong argument at build time.

#include <span>
#include <string>

#include "main/command_spec.hpp"

namespace kova_desktop::contract {

// The whole module: named types for named records, tagged unions and word
// lists, then `CommandArgs` (command name -> argument type) and `CommandName`.
std::string typescript_module(std::span<const CommandSpec> table);

// One argument type as TypeScript, with named types written inline; for
// tests of single shapes.
std::string typescript_type(const json::SchemaRef& schema);

}  // namespace kova_desktop::contract
