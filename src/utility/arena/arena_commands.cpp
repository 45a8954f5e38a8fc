// Arena comparisons in workspace chat.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;
using json::Variant;

SchemaRef arena_queue_action() {
    static const SchemaRef schema = tagged(
        "QueueAction", "action", {Variant{"get", {}}, Variant{"add", {{"text", text()}}}, Variant{"remove", {}}});
    return schema;
}

SchemaRef arena_action() {
    static const SchemaRef schema =
        tagged("ArenaAction", "action",
               {Variant{"get", {}}, Variant{"cancel", {}}, Variant{"recover", {}}, Variant{"judgment", {}},
                Variant{"rejudge", {{"revision", u64()}}}, Variant{"choose", {{"side", text()}}},
                Variant{"vote", {{"vote", text()}}}});
    return schema;
}

SchemaRef rubric_action() {
    static const SchemaRef schema =
        tagged("RubricAction", "action",
               {Variant{"get", {}},
                Variant{"save", {{"revision", u64()}, {"criticism", text()}, {"arenaId", optional(text())}}}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::arena() {
    return {
        not_available("utility_arena_action", Runs::task, {argument("id", text()), argument("input", arena_action())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_arena_queue", Runs::task,
                      {argument("id", text()), argument("input", arena_queue_action())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_arena_rubric", Runs::task,
                      {argument("accountId", text()), argument("input", rubric_action())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_arena_stream", Runs::task,
                      {argument("input", json::schema_of<utility::chat::ChatInput>()), channel_argument()},
                      "Workspace AI chat is not available yet."),
    };
}

}  // namespace kova_desktop
