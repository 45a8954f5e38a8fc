#pragma once
// One Arena comparison from the desktop side: post the question to the
// service, require an event stream, and relay every accepted event unchanged
// to the page, until the body ends, a failure, or the stop signal (a session
// change) wins. Nothing is registered among the running replies, no metrics
// are kept and no answer text is kept: the page assembles both answers.

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::arena {

inline constexpr std::chrono::milliseconds kArenaExchangeLimit{165000};
inline constexpr const char* kArenaStreamPath = "/api/desktop-ai/arena/stream";

// Delivers one event to the page; fails with "Arena window closed" when the
// page can no longer take it.
using ArenaRelay = std::function<Status(const nlohmann::json& event)>;

// How the race between the stream and the stop signal ended.
struct ArenaOutcome {
    bool stopped = false;  // the stop signal won: nothing more was relayed
    Status result;         // when not stopped
};

// The request body; members in ascending byte order of their names.
nlohmann::json arena_request_body(const chat::ChatInput& input);

// Runs the transport until it ends; the stop signal is looked at before the
// transport each time, and once it fired the exchange is dropped where it stands.
ArenaOutcome race_arena_stream(App& app, const chat::ChatInput& input, const ArenaRelay& relay,
                               runtime::StopSignal stop,
                               std::chrono::milliseconds limit = kArenaExchangeLimit);

}  // namespace kova_desktop::utility::arena
