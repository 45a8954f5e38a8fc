#include "utility/shortcuts/launcher_actions.hpp"

#include "main/app.hpp"
#include "main/neighbours.hpp"
#include "utility/apps/app_usage.hpp"

namespace kova_desktop::utility {
namespace {

// The launcher window answers here once it can open on a page; until then
// only the shell's way to the launcher's first page exists.
Status toggle_launcher_from_shortcut(App& app, LauncherPage page) {
    if (page != LauncherPage::root) return Error("The launcher is not available yet.");
    return neighbours(app)->show_launcher_root(app);
}

}  // namespace

Status run_launcher_action(App& app, LauncherPage page) {
    switch (page) {
    case LauncherPage::capturearea:
        // The capture reports its own outcome.
        return {};
    case LauncherPage::workspace:
    case LauncherPage::reopenscreenshot:
        return Error("The launcher is not available yet.");
    default:
        break;
    }
    KOVA_TRY(toggle_launcher_from_shortcut(app, page));
    if (page == LauncherPage::screenshot) KOVA_TRY(record_tool_use(app, "screenshot", std::nullopt));
    return {};
}

}  // namespace kova_desktop::utility
