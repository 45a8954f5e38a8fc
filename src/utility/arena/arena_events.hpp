#pragma once
// Reads the server-sent events of one Arena comparison. Unlike plain chat,
// every "data: " line of a block is an event of its own; each must be a JSON
// object whose "type" is one of the Arena's words, and after "done" or
// "error" nothing but white space may follow.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::arena {

class ArenaEventReader {
public:
    // Relays one accepted event; a failure ends the reading with its sentence.
    using Relay = std::function<Status(const nlohmann::json& event)>;
    explicit ArenaEventReader(Relay relay) : relay_(std::move(relay)) {}

    // One piece of the body, as it arrived.
    Status feed(std::string_view chunk);
    // At the end of the body: the pass must have finished, with only white
    // space after it.
    Status finish() const;

private:
    Status handle_block(std::string_view block);
    Status handle_data(std::string_view data);

    chat::SseFramer framer_;
    Relay relay_;
    bool pass_finished_ = false;
};

// Whether an event of this "type" is relayed.
bool accepted_arena_event(const nlohmann::json& event);

}  // namespace kova_desktop::utility::arena
