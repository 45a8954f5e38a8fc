#pragma once
// How the command table describes one command: where its body runs, whether
// an annotation editor may call it, the managed states it needs, its
// parameters in declaration order, and the body behind them.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "json/schema.hpp"
#include "main/command_call.hpp"
#include "main/command_outcome.hpp"

namespace kova_desktop {

class CommandContext;

enum class Runs : std::uint8_t { main, task };

enum class ParamKind : std::uint8_t { json, channel, raw_request };

struct ParamSpec {
    ParamKind kind;
    std::string_view key;  // JSON key (json and channel parameters)
    json::SchemaRef type;  // json parameters
};

// A managed state the body uses; checked before any argument is decoded.
struct StateNeed {
    const std::type_info* type;
    std::string_view name;  // for the shell's error text
};

// Decodes the arguments (already checked against `params`) and runs the body.
using CommandRunner = std::function<CommandOutcome(CommandContext&, const CommandPayload&)>;

struct CommandSpec {
    std::string_view name;
    Runs runs = Runs::main;
    bool editor_allowed = false;
    std::vector<StateNeed> states;
    std::vector<ParamSpec> params;
    CommandRunner run;
};

// The whole table, sorted by name.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive lookup; allocates nothing.
const CommandSpec* find_command(std::string_view name);

}  // namespace kova_desktop
