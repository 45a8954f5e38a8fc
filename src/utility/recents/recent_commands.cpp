// Recent files.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef recent_input() {
    static const SchemaRef schema =
        record("RecentInput", {{"path", text()}, {"action", word("RecentAction", {"open", "reveal", "pin"})}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::recents() {
    return {
        not_available("utility_recent_action", Runs::task, {argument("input", recent_input())},
                      "This launcher source is not available yet."),
        not_available("utility_recent_items", Runs::task, {}, "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
