// Desktop tools of chat: the windows a message may use, and the user's
// answer to an action that waits for approval.

#include <unistd.h>

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/desktop_tools/accessibility_access.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;

// The gate the desktop tools share: only the chat and launcher windows,
// and only while the launcher is enabled.
Status require_desktop_tools_window(CommandContext& call) {
    const std::string& label = call.window_label();
    auto* state = call.app().state<utility::UtilityState>();
    if ((label != "chat" && label != "launcher") || !state || !state->launcher_enabled.load())
        return Error("Open AI in the enabled launcher to use desktop tools.");
    return {};
}

struct ApprovalInput {
    std::string request_id;
    std::string call_id;
    bool allow = false;
};
constexpr auto describe(json::Tag<ApprovalInput>) {
    return json::arguments<ApprovalInput>(json::field("requestId", &ApprovalInput::request_id),
                                          json::field("callId", &ApprovalInput::call_id),
                                          json::field("allow", &ApprovalInput::allow));
}

CommandOutcome utility_desktop_windows(CommandContext& call) {
    KOVA_TRY(require_desktop_tools_window(call));
    auto* tools = call.app().state<DesktopTools>();
    if (!tools) return Error("Open AI in the enabled launcher to use desktop tools.");
    // The helper reads the windows over the session's accessibility bus:
    // without it there is nothing to list, and no session is prepared.
    KOVA_TRY(require_accessibility(call.app()));
    auto session = KOVA_TRY(tools->inventory_session());
    auto windows = KOVA_TRY(list_desktop_windows(*session, std::nullopt));
    auto* state = call.app().state<utility::UtilityState>();
    const std::int32_t remembered = state ? state->previous_pid.load() : 0;
    sort_windows(windows, remembered > 0 ? static_cast<std::uint32_t>(remembered) : 0);
    OrderedJson out = OrderedJson::array();
    for (const auto& window : windows) {
        // The helper's window id and the process id stay in the core.
        OrderedJson row;
        row["id"] = window.target_id;
        row["app"] = window.app;
        row["title"] = window.title;
        out.push_back(std::move(row));
    }
    return out;
}

CommandOutcome utility_desktop_approval(CommandContext& call, const ApprovalInput& args) {
    KOVA_TRY(require_desktop_tools_window(call));
    auto* tools = call.app().state<DesktopTools>();
    if (!tools) return Error("This approval is no longer pending.");
    KOVA_TRY(resolve_desktop_approval(*tools->approvals, args.request_id, args.call_id, args.allow));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> features::desktop_tools() {
    return {
        command("utility_desktop_approval", Runs::main, &utility_desktop_approval),
        command("utility_desktop_windows", Runs::task, &utility_desktop_windows),
    };
}

}  // namespace kova_desktop
