// Widget pages of chat replies.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef widget_policy() {
    static const SchemaRef schema = record(
        "WidgetPolicy", {{"embed", optional(any())}, {"resources", optional(any())}, {"connections", optional(any())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::widgets() {
    return {
        not_available("utility_widget_page", Runs::task,
                      {argument("html", text()), argument("policyOptions", optional(widget_policy()))},
                      "Workspace AI chat is not available yet."),
    };
}

}  // namespace kova_desktop
