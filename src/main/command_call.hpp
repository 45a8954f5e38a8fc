#pragma once
// One call of an application command as the shell hands it to the gate.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "json/strict_json.hpp"
#include "main/command_outcome.hpp"

namespace kova_desktop {

// A raw byte body with its request headers (header names in lower case).
struct RawRequest {
    Bytes body;
    std::map<std::string, std::string> headers;
    // The call carried JSON arguments where the command reads raw bytes.
    bool arrived_as_json = false;
};

using CommandPayload = std::variant<json::Payload, RawRequest>;

// Answers the call exactly once, from any thread.
using CommandResponder = std::function<void(CommandOutcome)>;

struct CommandCall {
    std::string name;
    CommandPayload payload;
    std::string window_label;
    CommandResponder respond;
    // The headers of a call whose body was JSON (names in lower case), so a
    // command that wants raw bytes can still say what it wanted; a raw body
    // carries its own headers in its RawRequest.
    std::map<std::string, std::string> headers = {};
};

}  // namespace kova_desktop
