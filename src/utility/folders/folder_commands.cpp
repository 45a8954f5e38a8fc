// Folder suggestions.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef folder_input() {
    static const SchemaRef schema =
        record("FolderInput", {{"path", text()}, {"action", word("FolderAction", {"open", "pin", "hide"})}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::folders() {
    return {
        not_available("utility_folder_suggestion_action", Runs::task, {argument("input", folder_input())},
                      "This launcher source is not available yet."),
        not_available("utility_folder_suggestions", Runs::task, {}, "This launcher source is not available yet."),
        not_available("utility_folder_suggestions_set_enabled", Runs::main, {argument("enabled", boolean())},
                      "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
