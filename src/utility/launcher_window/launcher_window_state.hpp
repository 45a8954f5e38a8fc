#pragma once
// The launcher window's managed state: the page the launcher was last asked
// to show (until its front end takes it), the other application's focus to
// give back when it hides, and the focus service that reads and restores it.
// The visibility flags, the previous process id and window label live in
// UtilityState, which other features read.

#include <cstdint>
#include <memory>
#include <optional>

#include "json/typed.hpp"
#include "main/command_outcome.hpp"
#include "native/window_focus.hpp"
#include "runtime/named_lock.hpp"
#include "utility/launcher_page.hpp"

namespace kova_desktop::utility {

constexpr auto describe(json::Tag<LauncherPage>) {
    constexpr std::string_view names[] = {"root",        "textbox",   "draw",      "screenshot", "screenshotsettings",
                                          "reopenscreenshot", "capturearea", "clipboard", "chat",  "links",
                                          "calculator",  "workspace", "settings"};
    return json::words<LauncherPage>("LauncherPage", names);
}

struct PendingLauncherPage {
    LauncherPage page = LauncherPage::root;
    std::int64_t started_ms = 0;
};
constexpr auto describe(json::Tag<PendingLauncherPage>) {
    return json::record<PendingLauncherPage>("PendingLauncherPage", json::field("page", &PendingLauncherPage::page),
                                             json::field("startedMs", &PendingLauncherPage::started_ms));
}
Json to_json(const PendingLauncherPage& pending);

class LauncherWindowState {
public:
    explicit LauncherWindowState(std::shared_ptr<native::WindowFocus> focus) : focus_(std::move(focus)) {}

    native::WindowFocus& focus() { return *focus_; }

    runtime::NamedLock<std::optional<PendingLauncherPage>> pending_page{"Launcher page lock"};
    runtime::NamedLock<std::optional<native::FocusTarget>> previous_focus{"Previous focus lock"};

private:
    std::shared_ptr<native::WindowFocus> focus_;
};

}  // namespace kova_desktop::utility
