#pragma once
// The sub-commands. Each gets the open display (and, where it reads other
// applications, a connected accessibility bus) and gives the reply's data.

#include <chrono>

#include <nlohmann/json.hpp>

#include "command_line.hpp"
#include "x11_windows.hpp"

namespace agent_desktop {

using Json = nlohmann::json;

struct Invocation {
    const CommandLine& line;
    Display* display;
    std::chrono::steady_clock::time_point deadline;
};

Outcome<Json> list_windows(const Invocation& call);
Outcome<Json> snapshot(const Invocation& call);
Outcome<Json> screenshot(const Invocation& call);
// click, set-value, type, check, uncheck, select, expand, collapse
Outcome<Json> act(const Invocation& call);
Outcome<Json> query_state(const Invocation& call);  // is REF --property focused
Outcome<Json> query_value(const Invocation& call);  // get REF --property value
Outcome<Json> press_key(const Invocation& call);    // press return --app … --window-id … --headed

}  // namespace agent_desktop
