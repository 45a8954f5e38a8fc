#pragma once
// How the command table describes one command: its owner, where it runs, and
// its parameters in declaration order.

#include <cstdint>
#include <span>
#include <string_view>
#include <typeindex>
#include <vector>

#include "json/schema.hpp"
#include "main/command_outcome.hpp"

namespace kova_desktop {

class CommandContext;
using CommandBody = CommandOutcome (*)(CommandContext&);

// The subsystem that owns a command's body.
enum class Owner : std::uint8_t {
    shell = 1,
    launcher = 3,
    session = 4,
    chat = 5,
    tools = 6,
    local_chat = 7,
    capture = 8,
    sources = 9,
    calendar_mail = 10,
};

enum class Runs : std::uint8_t { main, task };

enum class ParamKind : std::uint8_t { app, window, state, json, channel, raw_request };

struct ParamSpec {
    ParamKind kind;
    std::string_view key;          // JSON key (json and channel parameters)
    json::SchemaRef type;          // json parameters
    const std::type_info* state;   // state parameters
    std::string_view state_name;   // state parameters, for the shell's error text
};

struct CommandSpec {
    std::string_view name;
    Owner owner;
    Runs runs;
    std::vector<ParamSpec> params;
    CommandBody body;
};

// The whole table, sorted by name.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive lookup; allocates nothing.
const CommandSpec* find_command(std::string_view name);

}  // namespace kova_desktop
