/*
 * Shows the session on the status item and carries out the menu's start and stop. A refresh works
 * out the status under the Caffeinate lock, compares it with what was last shown, updates the
 * icon, tooltip and menu without the lock, then takes the lock again to record what is now shown.
 * A start or stop changes the session first, lets go of the lock, and then runs the same refresh.
 * Nothing is drawn when the visible result would be the same.
 */
#include "utility/caffeinate/caffeinate_tray.hpp"

#include <nlohmann/json.hpp>

#include "utility/caffeinate/caffeinate_service.hpp"
#include "utility/caffeinate/tray_pictures.hpp"
#include "utility/clipboard/watcher.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using Kind = TrayStatus::Kind;

// These ids link the entries built in caffeinate_tray_entries with the updates in
// bring_menu_in_line, so both must use the same ones.
constexpr const char* kStart = "caffeinate-start";
constexpr const char* kStatus = "caffeinate-status";
constexpr const char* kStop = "caffeinate-stop";

StatusMenuEntry entry(std::string id, std::string label, bool enabled, bool visible) {
    StatusMenuEntry out;
    out.id = std::move(id);
    out.label = std::move(label);
    out.enabled = enabled;
    out.visible = visible;
    return out;
}

// The status to show, ending a timed session whose end has come.
TrayStatus current_status(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, bool launcher_enabled,
                          std::int64_t monotonic_ms) {
    // A disabled launcher takes precedence over whatever the session says, and the session is not
    // looked at.
    if (!launcher_enabled) return {Kind::launcher_disabled, 0, state.icon_style};
    end_expired_caffeinate(state, inhibitor, monotonic_ms);
    switch (state.session.kind) {
    case CaffeinateSession::Kind::off:
        return {Kind::off, 0, state.icon_style};
    case CaffeinateSession::Kind::until_stopped:
        return {Kind::until_stopped, 0, state.icon_style};
    case CaffeinateSession::Kind::until:
        break;
    }
    // Minutes are rounded up: 60,001 ms left shows 2, while 60,000 ms and 1 ms both show 1. The
    // result is not 0, since a session with no time left was ended above.
    auto left = static_cast<std::uint64_t>(state.session.deadline_ms - monotonic_ms);
    return {Kind::timed, (left + 59'999) / 60'000, state.icon_style};
}

bool same_as_shown(const std::optional<TrayStatus>& shown, const TrayStatus& next) {
    if (!shown) return false;
    if (shown->running() != next.running()) return false;
    // The icon style does not count while nothing runs, because picture_for gives the same empty
    // picture for each style then.
    if (!next.running()) return shown->kind == next.kind;
    if (shown->style != next.style || shown->kind != next.kind) return false;
    // Only a timed session has minutes to compare, so its display changes about once a minute and
    // not on every tick.
    return next.kind == Kind::until_stopped || shown->minutes == next.minutes;
}

bool icon_changes(const std::optional<TrayStatus>& shown, const TrayStatus& next) {
    if (!shown) return true;
    // Between off and launcher disabled only the texts and the start entry differ, so the icon
    // stays.
    if (!shown->running()) return next.running();
    return !next.running() || shown->style != next.style;
}

StatusPicture picture_for(const TrayStatus& status) {
    if (!status.running()) return {};
    switch (status.style) {
    case IconStyle::goldenChick:
        return {"kova-caffeinate-golden-chick", std::string(tray_pictures::golden_chick_light),
                std::string(tray_pictures::golden_chick_dark), false};
    case IconStyle::fullColor:
        return {"kova-caffeinate-full-color", std::string(tray_pictures::full_color_light),
                std::string(tray_pictures::full_color_dark), false};
    case IconStyle::monochrome:
        break;
    }
    // The monochrome picture serves both the light and the dark slot, and is the only one with the
    // last flag set.
    return {"kova-caffeinate-symbolic", std::string(tray_pictures::monochrome), std::string(tray_pictures::monochrome),
            true};
}

void bring_menu_in_line(WindowShell& windows, const TrayStatus& status, bool launcher_enabled) {
    if (!status.running()) {
        // The entry stays visible with the launcher disabled but is greyed out.
        windows.set_menu_enabled(kStart, launcher_enabled);
        windows.set_menu_visible(kStart, true);
        windows.set_menu_visible(kStatus, false);
        windows.set_menu_visible(kStop, false);
        return;
    }
    windows.set_menu_visible(kStart, false);
    // The text is set before the line becomes visible, so the menu does not show an empty or
    // outdated one.
    windows.set_menu_text(kStatus, caffeinate_status_text(status));
    windows.set_menu_visible(kStatus, true);
    windows.set_menu_visible(kStop, true);
}

}  // namespace

std::vector<StatusMenuEntry> caffeinate_tray_entries(bool launcher_enabled) {
    // Entries begin in the state for no session: status and stop hidden, start visible. The status
    // label stays empty until bring_menu_in_line fills it.
    return {
        entry(kStatus, "", false, false),
        entry(kStop, "Stop Caffeinate", true, false),
        entry(kStart, "Start Caffeinate", launcher_enabled, true),
    };
}

std::string caffeinate_status_text(const TrayStatus& status) {
    switch (status.kind) {
    case Kind::launcher_disabled:
        return "Caffeinate off · Launcher disabled";
    case Kind::off:
        return "Caffeinate off";
    case Kind::until_stopped:
        return "Keeping your Mac awake until you stop";
    case Kind::timed:
        break;
    }
    if (status.minutes == 1) return "Keeping your Mac awake for 1 more minute";
    return "Keeping your Mac awake for " + std::to_string(status.minutes) + " more minutes";
}

Status set_caffeinate(App& app, bool on) {
    auto* utility = app.state<UtilityState>();
    if (!utility) return Error("Caffeinate lock");
    {
        // The lock lives only in this block, because refresh_caffeinate_tray below takes the same
        // one again.
        auto locked = utility->caffeinate.lock();
        if (!locked) return Error("Caffeinate lock");
        auto& inhibitor = display_sleep(app);
        // Only a start needs the launcher to be enabled; a stop goes through either way, so a hold
        // can still be given up.
        if (on) {
            if (!utility->launcher_enabled.load(std::memory_order_relaxed))
                return Error("Enable the Kova launcher to use Caffeinate.");
            KOVA_TRY(start_caffeinate(**locked, inhibitor, caffeinate_clock_now().monotonic_ms));
        } else {
            release_caffeinate(**locked, inhibitor);
        }
    }
    app.events().emit_all("utility-caffeinate-changed", nullptr);
    refresh_caffeinate_tray(app);
    // Lets the watcher take note of the changed session, as after a start or stop request from the
    // launcher.
    wake_clipboard_watcher(app);
    return {};
}

void refresh_caffeinate_tray(App& app) {
    auto* utility = app.state<UtilityState>();
    if (!utility) return;
    const bool launcher_enabled = utility->launcher_enabled.load(std::memory_order_relaxed);
    TrayStatus status;
    bool new_icon = false;
    {
        auto locked = utility->caffeinate.lock();
        if (!locked) return;
        auto& state = **locked;
        status = current_status(state, display_sleep(app), launcher_enabled, caffeinate_clock_now().monotonic_ms);
        if (same_as_shown(state.shown, status)) return;
        new_icon = icon_changes(state.shown, status);
    }
    // The status item and its menu are worked on without the lock.
    auto& windows = app.windows();
    // Leaving here keeps the old `shown` value, so the next refresh finds the same difference and
    // tries the picture again.
    if (new_icon && !windows.set_status_picture(picture_for(status))) return;
    windows.set_status_tooltip("Kova · " + caffeinate_status_text(status));
    bring_menu_in_line(windows, status, launcher_enabled);
    auto locked = utility->caffeinate.lock();
    // Records the status that was drawn, not the present one. If the session changed while the
    // lock was free, the next refresh sees the difference and draws it.
    if (locked) (*locked)->shown = status;
}

}  // namespace kova_desktop::utility
