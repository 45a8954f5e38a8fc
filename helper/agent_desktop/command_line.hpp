#pragma once
// The command line: a sub-command, then options ("--name value"), flags
// ("--headed") and positional words; after "--" every word is positional, so
// a typed value may begin with "--".

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "outcome.hpp"

namespace agent_desktop {

struct CommandLine {
    std::string command;
    std::map<std::string, std::string> options;
    std::set<std::string> flags = {};
    std::vector<std::string> positional;

    const std::string* option(const std::string& name) const;
};

Outcome<CommandLine> parse_command_line(const std::vector<std::string>& words);

// What one sub-command accepts.
struct CommandShape {
    std::set<std::string> required_options = {};
    std::set<std::string> optional_options = {};
    std::set<std::string> flags = {};
    std::size_t min_positional = 0;
    std::size_t max_positional = 0;
};
Fault check_shape(const CommandLine& line, const CommandShape& shape);

// "--timeout-ms": a whole number of milliseconds from 1 to 60000; the
// fallback when the option is absent.
Outcome<std::chrono::milliseconds> timeout_option(const CommandLine& line, std::chrono::milliseconds fallback);

}  // namespace agent_desktop
