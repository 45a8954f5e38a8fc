/*
 * Maps the page of a pressed shortcut to one action: three pages have a call of their own, and
 * every other page toggles the launcher.
 */
#include "utility/shortcuts/launcher_actions.hpp"

#include "main/app.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/launcher_window/launcher_window.hpp"

namespace kova_desktop::utility {

Status run_launcher_action(App& app, LauncherPage page) {
    switch (page) {
    case LauncherPage::capturearea:
        // The capture reports its own outcome.
        capture::on_screenshot_hotkey(app);
        return {};
    case LauncherPage::workspace:
        return open_workspace_from_launcher(app, std::nullopt);
    case LauncherPage::reopenscreenshot:
        return show_launcher(app, LauncherPage::reopenscreenshot);
    default:
        break;
    }
    // A failed toggle returns here, so a use of the screenshot page is recorded only after the
    // launcher call succeeded.
    KOVA_TRY(toggle_launcher_from_shortcut(app, page));
    if (page == LauncherPage::screenshot) KOVA_TRY(record_tool_use(app, "screenshot", std::nullopt));
    return {};
}

}  // namespace kova_desktop::utility
