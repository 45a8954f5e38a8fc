/*
 * Turns the raw body of an Arena stream into checked JSON events and passes each one to the relay.
 * Bytes go from feed through the framer to handle_block, which splits a block into lines, and on
 * to handle_data, which parses, filters and relays. The calls share pass_finished_: the event that
 * ends the pass sets it, later events are refused because of it, and finish, called once the body
 * has ended, requires it.
 */
#include "utility/arena/arena_events.hpp"

#include <array>

#include "json/service_json.hpp"

namespace kova_desktop::utility::arena {

bool accepted_arena_event(const nlohmann::json& event) {
    static constexpr std::array<std::string_view, 9> kTypes = {"start",    "delta",      "draft", "lead", "complete",
                                                               "judgment", "side_error", "done",  "error"};
    if (!event.is_object()) return false;
    auto type = event.find("type");
    if (type == event.end() || !type->is_string()) return false;
    const auto& name = type->get_ref<const std::string&>();
    for (auto known : kTypes)
        if (name == known) return true;
    return false;
}

Status ArenaEventReader::feed(std::string_view chunk) {
    framer_.feed(chunk);
    for (;;) {
        // A chunk may complete several blocks or none, so blocks are drained until the framer has
        // no more to give.
        auto block = KOVA_TRY(framer_.next_block());
        if (!block) return {};
        KOVA_TRY(handle_block(*block));
    }
}

Status ArenaEventReader::handle_block(std::string_view block) {
    if (!chat::valid_utf8(block)) return Error("Invalid chat encoding");
    std::size_t start = 0;
    // The bound is inclusive: for "a\n" start reaches 2, which equals the size, and the last,
    // empty line ends the loop through npos.
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        std::string_view line = block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 6) == "data: ") KOVA_TRY(handle_data(line.substr(6)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {};
}

Status ArenaEventReader::handle_data(std::string_view data) {
    if (pass_finished_) return Error("Unexpected event after this model pass");
    auto parsed = json::parse_service(data);
    if (!parsed) return Error("Invalid chat event");
    const nlohmann::json& event = parsed->value;
    if (!accepted_arena_event(event)) return Error("Unknown chat event");
    const auto& type = event["type"].get_ref<const std::string&>();
    // An "error" event is still relayed and counts as a proper end, so finish accepts it like
    // "done".
    if (type == "done" || type == "error") pass_finished_ = true;
    return relay_(event);
}

Status ArenaEventReader::finish() const {
    if (pass_finished_ && framer_.rest_is_blank()) return {};
    return Error("Chat ended before completion. Open its history to inspect the saved turn.");
}

}  // namespace kova_desktop::utility::arena
