// Snippets.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef snippet_action() {
    static const SchemaRef schema = word("SnippetAction", {"copy", "paste", "delete"});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::snippets() {
    return {
        not_available("utility_save_snippet", Runs::main, {argument("id", text()), argument("name", text())},
                      "This launcher source is not available yet."),
        not_available("utility_snippet_action", Runs::task,
                      {argument("id", text()), argument("action", snippet_action())},
                      "This launcher source is not available yet."),
        not_available("utility_snippets", Runs::main, {}, "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
