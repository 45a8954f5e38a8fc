#pragma once
// The browser's arrival at a sign-in listener: only a GET of /mcp/callback
// carrying the expected state is answered (with a fixed page) and ends the
// wait; anything else is dropped unanswered and the wait goes on. Any local
// process can reach the port, so connections are served side by side by the
// shared connection server, each for at most two seconds from accept: a
// client that trickles its bytes holds up nobody.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::utility::mcp {

// The fixed reply the browser gets, byte for byte.
extern const std::string_view kCallbackReply;

// The callback's query, undecoded, when `request_line` (the request's first
// line, line end included) is a GET of /mcp/callback whose form-encoded
// query has a "state" of exactly `expected`.
std::optional<std::string> callback_query(std::string_view request_line, const std::string& expected);

// Serves the listener until the expected callback has been answered, `limit`
// has passed ("App sign-in timed out") or `stop` fires (the application
// quits). Blocking; the listener is closed when it returns.
Result<std::string> await_auth_callback(UniqueFd listener, const std::string& expected,
                                        std::chrono::milliseconds limit, runtime::StopSignal stop = {});

}  // namespace kova_desktop::utility::mcp
