// Learned launcher shortcuts.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef open_command() {
    static const SchemaRef schema = record("OpenCommand", {{"id", text()}, {"alias", optional(text())}});
    return schema;
}

SchemaRef undo_learning() {
    static const SchemaRef schema = record("UndoLearning", {{"token", text()}});
    return schema;
}

SchemaRef change_input() {
    static const SchemaRef schema = record(
        "ChangeInput",
        {{"query", text()}, {"action", word("ChangeAction", {"forget", "allow"})}, {"revision", optional(u64())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::learning() {
    return {
        not_available("launcher_change_learning", Runs::main, {argument("input", change_input())},
                      "This launcher source is not available yet."),
        not_available("launcher_learning", Runs::main, {}, "This launcher source is not available yet."),
        not_available("launcher_record_command", Runs::main, {argument("input", open_command())},
                      "This launcher source is not available yet."),
        not_available("launcher_undo_learning", Runs::main, {argument("input", undo_learning())},
                      "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
