#pragma once
// The browser's arrival at a sign-in listener: only a GET of /mcp/callback
// carrying the expected state is answered (with a fixed page) and ends the
// wait; anything else is dropped unanswered and the wait goes on.

#include <chrono>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kova_desktop::utility::mcp {

// The fixed reply the browser gets, byte for byte.
extern const std::string_view kCallbackReply;

// Reads one request from an accepted connection: the callback's query,
// undecoded, when it is the expected callback (and was answered).
std::optional<std::string> serve_auth_callback(int connection, const std::string& expected);

// Serves connections on the listener until the expected callback arrives or
// `limit` has passed ("App sign-in timed out"). Blocking.
Result<std::string> await_auth_callback(UniqueFd listener, const std::string& expected,
                                        std::chrono::milliseconds limit);

}  // namespace kova_desktop::utility::mcp
