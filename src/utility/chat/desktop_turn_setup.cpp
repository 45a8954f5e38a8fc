/*
 * Builds the desktop turn of one chat request: it checks the launcher, prepares a session, lists
 * the current windows and accepts the chosen ones only if each still matches. A failure at any
 * step returns an error instead of a partly filled turn.
 */
#include "utility/chat/desktop_turn_setup.hpp"

#include "utility/desktop_tools/accessibility_access.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::chat {

Result<std::shared_ptr<desktop_tools::DesktopTurn>> prepare_chat_desktop_turn(
    App& app, const std::string& request_id, const std::vector<DesktopTarget>& targets, AccessibilityCheck accessibility) {
    auto* state = app.state<UtilityState>();
    auto* tools = app.state<desktop_tools::DesktopTools>();
    if (!state || !state->launcher_enabled.load() || !tools) return Error("Enable the launcher to use desktop tools.");
    auto session = KOVA_TRY(desktop_tools::prepare_desktop_session(tools->running_program));
    // Without the check, a missing accessibility bus is the helper's to
    // report: it answers PERM_DENIED when the windows are listed below.
    if (accessibility == AccessibilityCheck::required) KOVA_TRY(desktop_tools::require_accessibility(app));
    // start_workspace_chat skips this function for an empty list but leaves the upper limit to
    // this check.
    if (targets.empty() || targets.size() > 4) return Error("Select one to four windows for this message.");
    const auto listed = KOVA_TRY(desktop_tools::list_desktop_windows(*session, std::nullopt));

    auto turn = std::make_shared<desktop_tools::DesktopTurn>();
    for (const auto& target : targets) {
        const desktop_tools::DesktopWindow* match = nullptr;
        // Id, app and title must all agree; a known id with a new title counts as a changed
        // window.
        for (const auto& window : listed)
            if (window.target_id == target.id && window.app == target.app && window.title == target.title) {
                match = &window;
                break;
            }
        if (!match) return Error("A selected window changed or closed. Select it again.");
        // The map is keyed by window id, so choosing the same window twice fails on the second
        // pass.
        if (turn->windows.count(match->target_id)) return Error("Duplicate desktop window.");
        turn->windows.emplace(match->target_id, *match);
    }
    // Moved only now, because the listing above still needed the session.
    turn->session = std::move(session);
    turn->request_id = request_id;
    turn->approvals = tools->approvals;
    turn->reminders_program = tools->reminders_program;
    return turn;
}

}  // namespace kova_desktop::utility::chat
