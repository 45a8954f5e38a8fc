// Mail in the launcher.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;
using json::Variant;

SchemaRef mail_operation() {
    static const SchemaRef schema = tagged("Operation", "kind",
                                           {Variant{"cached", {}}, Variant{"recent", {}}, Variant{"warm", {}},
                                            Variant{"search", {{"accountId", optional(text())}, {"query", text()}}}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::mail() {
    return {
        not_available_object("launcher_mail", Runs::task, {argument("input", mail_operation())},
                             Json{{"kind", "unavailable"}, {"message", "Calendar and mail are not available yet."}}),
        not_available(
            "launcher_mail_settings", Runs::task,
            {argument("workspaceId", text()), argument("mailbox", optional(text())), argument("linked", boolean())},
            "Calendar and mail are not available yet."),
    };
}

}  // namespace kova_desktop
