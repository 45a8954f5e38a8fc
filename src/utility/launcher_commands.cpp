// The launcher window, its applications, quicklinks and system settings.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef show_chat() {
    static const SchemaRef schema = record("ShowChat", {{"conversationId", optional(text())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::launcher() {
    return {
        not_available("utility_hide", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_hide_chat", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_request_paste_access", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_reveal_clipboard_storage", Runs::main, {},
                      "This launcher feature is not available yet."),
        not_available("utility_show_chat", Runs::main, {argument("input", show_chat())},
                      "This launcher feature is not available yet."),
        not_available("utility_show_launcher", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_show_workspace", Runs::main, {argument("alias", optional(text()))},
                      "This launcher feature is not available yet."),
        not_available("utility_take_launcher_page", Runs::main, {}, "This launcher feature is not available yet."),
    };
}

}  // namespace kova_desktop
