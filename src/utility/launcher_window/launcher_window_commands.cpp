// The launcher and chat windows' commands.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace utility;

struct ShowChat {
    std::string conversation_id;
};
// The front end's key is camel case and sits inside the "input" wrapper below, so a call carries
// {"input": {"conversationId": "..."}}.
constexpr auto describe(json::Tag<ShowChat>) {
    return json::record<ShowChat>("ShowChat", json::field("conversationId", &ShowChat::conversation_id));
}

struct ShowChatArgs {
    ShowChat input;
};
constexpr auto describe(json::Tag<ShowChatArgs>) {
    return json::arguments<ShowChatArgs>(json::field("input", &ShowChatArgs::input));
}

// A call without an alias is valid: the empty optional is passed on unchanged to
// open_workspace_from_launcher.
struct ShowWorkspaceArgs {
    std::optional<std::string> alias;
};
constexpr auto describe(json::Tag<ShowWorkspaceArgs>) {
    return json::arguments<ShowWorkspaceArgs>(json::field("alias", &ShowWorkspaceArgs::alias));
}

// The page is fixed to root; this command takes no arguments, so the front end cannot ask for
// another page through it.
CommandOutcome show_launcher_command(CommandContext& call) { return show_launcher(call.app(), LauncherPage::root); }

CommandOutcome hide_command(CommandContext& call) { return hide_launcher_restoring_focus(call.app()); }

// Has three outcomes: an error, null when no page is waiting, or an object such as {"page":
// "chat", "startedMs": 1200}. The window label goes along so that take_launcher_page knows which
// window is asking.
CommandOutcome take_page_command(CommandContext& call) {
    auto taken = take_launcher_page(call.app(), call.window_label());
    if (!taken) return std::move(taken).error();
    // The first test looked at the Result, this one looks at the optional inside it; an empty one
    // is a normal answer, not a failure.
    if (!*taken) return Json(nullptr);
    return to_json(**taken);
}

CommandOutcome show_chat_command(CommandContext& call, const ShowChatArgs& args) {
    return show_chat(call.app(), args.input.conversation_id);
}

CommandOutcome hide_chat_command(CommandContext& call) { return hide_chat(call.app()); }

CommandOutcome show_workspace_command(CommandContext& call, const ShowWorkspaceArgs& args) {
    return open_workspace_from_launcher(call.app(), args.alias);
}

}  // namespace

std::vector<CommandSpec> features::launcher_window() {
    // One set of options serves all six commands, so a state added here becomes a requirement of
    // each of them, the chat commands included.
    const CommandOptions launcher{.states = {needs<utility::UtilityState>("UtilityState"),
                                             needs<utility::LauncherWindowState>("LauncherWindowState")}};
    return {
        command("utility_hide", Runs::main, &hide_command, launcher),
        command("utility_hide_chat", Runs::main, &hide_chat_command, launcher),
        command("utility_show_chat", Runs::main, &show_chat_command, launcher),
        command("utility_show_launcher", Runs::main, &show_launcher_command, launcher),
        command("utility_show_workspace", Runs::main, &show_workspace_command, launcher),
        command("utility_take_launcher_page", Runs::main, &take_page_command, launcher),
    };
}

}  // namespace kova_desktop
