// The launcher's applications, quicklinks and system settings.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef open_app() {
    static const SchemaRef schema = record("OpenApp", {{"path", text()}, {"alias", optional(text())}});
    return schema;
}

SchemaRef open_url() {
    static const SchemaRef schema = record("OpenUrl", {{"url", text()}});
    return schema;
}

SchemaRef save_link() {
    static const SchemaRef schema =
        record("SaveLink", {{"name", text()}, {"target", text()}, {"id", optional(text())}});
    return schema;
}

SchemaRef shortcut_recording() {
    static const SchemaRef schema = record("ShortcutRecording", {{"id", optional(text())}, {"active", boolean()}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::launcher() {
    return {
        not_available("launcher_apps", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("launcher_commands", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("launcher_open", Runs::task, {argument("input", open_app())},
                      "This launcher feature is not available yet."),
        not_available("launcher_open_system_setting", Runs::main, {argument("id", text())},
                      "This launcher feature is not available yet."),
        not_available("launcher_system_settings", Runs::task, {}, "This launcher feature is not available yet."),
        not_available("utility_link_delete", Runs::main, {argument("input", json::schema_of<IdInput>())},
                      "This launcher feature is not available yet."),
        not_available("utility_link_open", Runs::task, {argument("input", json::schema_of<IdInput>())},
                      "This launcher feature is not available yet."),
        not_available("utility_link_save", Runs::main, {argument("input", save_link())},
                      "This launcher feature is not available yet."),
        not_available("utility_links_list", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_open_url", Runs::task, {argument("input", open_url())},
                      "This launcher feature is not available yet."),
        not_available("utility_request_paste_access", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_reveal_clipboard_storage", Runs::main, {},
                      "This launcher feature is not available yet."),
        not_available("utility_shortcut_recording", Runs::main, {argument("input", shortcut_recording())},
                      "This launcher feature is not available yet."),
    };
}

}  // namespace kova_desktop
