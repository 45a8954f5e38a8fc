#include "utility/launcher_window/launcher_window.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "main/presentation.hpp"
#include "runtime/one_shot.hpp"
#include "utility/apps/app_usage.hpp"
#include "main/main_step.hpp"
#include "utility/clock.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/setup.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

constexpr config::Rgba kLauncherBackground{0x18, 0x15, 0x1d, 0xff};

UtilityState& utility_state(App& app) { return *app.state<UtilityState>(); }

WindowSpec launcher_spec(LauncherPage page) {
    WindowSpec spec;
    spec.label = std::string(kLauncherLabel);
    // A floating panel has no window buttons to leave room for, so the page
    // draws its own close button instead of an overlay title bar.
    spec.url = "index.html?surface=launcher&pane=" + std::string(page_name(page));
    spec.title = "Kova Launcher";
    spec.width = 900;
    spec.height = 640;
    spec.min_width = 760;
    spec.min_height = 520;
    spec.keep_above = true;
    spec.transparent = true;
    spec.centred = true;
    spec.panel = true;
    spec.background = kLauncherBackground;
    return spec;
}

WindowSpec chat_spec(const std::string& conversation_id) {
    WindowSpec spec;
    spec.label = std::string(kChatLabel);
    spec.url = "index.html?surface=chat&conversation=" + conversation_id;
    spec.title = "Kova Chat";
    spec.width = 1000;
    spec.height = 760;
    spec.min_width = 600;
    spec.min_height = 460;
    return spec;
}

// A fresh learning session each time the launcher comes up from hidden; the
// two locks are taken one after the other, never nested.
Status start_learning_session(UtilityState& state) {
    std::string token;
    {
        auto db = state.store.lock();
        if (!db) return Error("Utility storage lock");
        token = KOVA_TRY(random_token(**db));
    }
    auto session = state.learning_session.lock();
    if (!session) return Error("Learning session lock");
    **session = std::move(token);
    return {};
}

// Counts one use of the launcher tool that a page stands for. The root and
// screenshot pages count nothing here (the screenshot shortcut counts its own
// use); the two pages without a pane fail once the launcher is up.
Status record_page_use(App& app, LauncherPage page) {
    switch (page) {
    case LauncherPage::root:
    case LauncherPage::screenshot:
        return {};
    case LauncherPage::capturearea:
    case LauncherPage::workspace:
        return Error("This shortcut does not open a pane.");
    case LauncherPage::screenshotsettings:
        return record_tool_use(app, "settings", std::nullopt);
    default:
        return record_tool_use(app, page_name(page), std::nullopt);
    }
}

bool valid_conversation_id(const std::string& id) {
    if (id.size() > 120) return false;
    for (unsigned char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Json to_json(const PendingLauncherPage& pending) {
    nlohmann::ordered_json out;
    out["page"] = std::string(page_name(pending.page));
    out["startedMs"] = pending.started_ms;
    return Json(out);
}

void manage_launcher_window(App& app) {
    app.states().emplace<LauncherWindowState>(app.platform().window_focus);
}

Status focus_webview(App& app, std::string_view label) { return app.windows().focus(label); }

Status prepare_launcher_window(App& app) {
    auto& windows = app.windows();
    if (!utility_state(app).launcher_enabled.load(std::memory_order_relaxed) || windows.exists(kLauncherLabel))
        return {};
    KOVA_TRY(windows.create(launcher_spec(LauncherPage::root)));
    if (!windows.exists(kLauncherLabel)) return Error("Launcher unavailable");
    return {};
}

Status open_launcher_window(App& app, LauncherPage page, std::int64_t started_ms) {
    auto& state = utility_state(app);
    auto& windows = app.windows();
    if (!state.launcher_enabled.load(std::memory_order_relaxed)) return open_desktop_settings_window(app);
    KOVA_TRY(prepare_launcher_window(app));
    const bool was_visible = windows.is_visible(kLauncherLabel);
    {
        auto* launcher = app.state<LauncherWindowState>();
        auto pending = launcher->pending_page.lock();
        if (!pending) return Error("Launcher page lock");
        **pending = PendingLauncherPage{page, started_ms};
    }
    state.launcher_focus_lost.store(false, std::memory_order_relaxed);
    state.launcher_shown.store(true, std::memory_order_relaxed);
    // The window goes up before anything else is done: keys typed from now
    // on have somewhere to go. Reading the active window afterwards still
    // finds the one the user came from, as the window manager has not
    // handled the map request yet when the server answers that read.
    KOVA_TRY(show_window(app, kLauncherLabel));
    KOVA_TRY(save_previous_focus(app, was_visible));
    KOVA_TRY(focus_webview(app, kLauncherLabel));
    if (windows.exists("desktop-settings")) KOVA_TRY(windows.hide("desktop-settings"));
    if (!was_visible) KOVA_TRY(start_learning_session(state));
    app.events().emit_to({std::string(kLauncherLabel)}, "utility-open", nullptr);
    return record_page_use(app, page);
}

Status show_launcher(App& app, LauncherPage page) {
    std::int64_t started_ms = now_ms();
    return on_main_thread(app, [&app, page, started_ms] { return open_launcher_window(app, page, started_ms); },
                          "Launcher activation interrupted");
}

namespace {

Status hide_launcher_window(App& app) {
    if (auto* state = app.state<UtilityState>()) {
        state->launcher_focus_lost.store(false, std::memory_order_relaxed);
        state->launcher_shown.store(false, std::memory_order_relaxed);
    }
    auto& windows = app.windows();
    // Hiding a window that is not there is no failure and tells nobody.
    if (!windows.exists(kLauncherLabel)) return windows.hide(kLauncherLabel);
    bool was_visible = windows.is_visible(kLauncherLabel);
    KOVA_TRY(windows.hide(kLauncherLabel));
    if (was_visible) app.events().emit_to({std::string(kLauncherLabel)}, "utility-hidden", nullptr);
    return {};
}

}  // namespace

// Commands that end by leaving the launcher (a launch, a pasted snippet, an
// opened link) run off the main thread; the window is hidden on it.
Status hide_launcher(App& app) {
    return on_main_thread(app, [&app] { return hide_launcher_window(app); });
}

bool launcher_visible(App& app) {
    auto* state = app.state<UtilityState>();
    if (state && state->launcher_shown.load(std::memory_order_relaxed)) return true;
    return app.windows().exists(kLauncherLabel) && app.windows().is_visible(kLauncherLabel);
}

Status toggle_launcher_from_shortcut(App& app, LauncherPage page) {
    if (page != LauncherPage::root) return show_launcher(app, page);
    auto& windows = app.windows();
    if (windows.exists(kLauncherLabel) && windows.is_visible(kLauncherLabel) && windows.is_focused(kLauncherLabel))
        return hide_launcher_restoring_focus(app);
    KOVA_TRY(show_launcher(app, LauncherPage::root));
    app.events().emit_to({"main"}, "launcher-shortcut-opened", nullptr);
    return {};
}

Result<bool> refocus_launcher(App& app) {
    auto& windows = app.windows();
    if (!windows.exists(kLauncherLabel) || !windows.is_visible(kLauncherLabel)) return false;
    if (auto* state = app.state<UtilityState>()) state->launcher_shown.store(true, std::memory_order_relaxed);
    KOVA_TRY(show_window(app, kLauncherLabel));
    KOVA_TRY(focus_webview(app, kLauncherLabel));
    return true;
}

void set_launcher_focus_lost(App& app, bool lost) {
    if (auto* state = app.state<UtilityState>()) state->launcher_focus_lost.store(lost, std::memory_order_relaxed);
}

void hand_off_launcher_activation(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_shown.load(std::memory_order_relaxed)) return;
    auto& windows = app.windows();
    if (!windows.exists(kLauncherLabel) || !windows.is_visible(kLauncherLabel) ||
        !state->launcher_enabled.load(std::memory_order_relaxed)) {
        state->launcher_shown.store(false, std::memory_order_relaxed);
        return;
    }
    // The application is active once one of its windows has the focus; until
    // then the flag stays and the step runs again after the next pass.
    if (!app.runtime().main().on_main_thread()) return;
    bool active = false;
    for (const auto& label : windows.labels()) active = active || windows.is_focused(label);
    if (!active) return;
    state->launcher_shown.store(false, std::memory_order_relaxed);
    if (!windows.is_focused(kLauncherLabel)) {
        if (auto focused = focus_webview(app, kLauncherLabel); !focused)
            std::fprintf(stderr, "Launcher activation handoff failed: %s\n", focused.error().message.c_str());
    }
}

void dismiss_unfocused_launcher(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_focus_lost.exchange(false, std::memory_order_relaxed)) return;
    auto& windows = app.windows();
    if (!windows.exists(kLauncherLabel)) return;
    if (state->launcher_shown.load(std::memory_order_relaxed)) return;
    if (auto* session = app.state<connection::SessionMemory>(); session && session->unlocking().load()) return;
    if (windows.has_attached_dialog(kLauncherLabel)) return;
    if (!windows.is_visible(kLauncherLabel) || windows.is_focused(kLauncherLabel)) return;
    auto fullscreen = windows.is_fullscreen(kLauncherLabel);
    if (!fullscreen) {
        std::fprintf(stderr, "Could not dismiss unfocused launcher: %s\n", fullscreen.error().message.c_str());
        return;
    }
    if (*fullscreen) return;
    if (auto hidden = hide_launcher(app); !hidden)
        std::fprintf(stderr, "Could not dismiss unfocused launcher: %s\n", hidden.error().message.c_str());
}

Result<std::optional<PendingLauncherPage>> take_launcher_page(App& app, std::string_view caller) {
    if (caller != kLauncherLabel) return Error("Only the launcher can consume its shortcut.");
    auto pending = app.state<LauncherWindowState>()->pending_page.lock();
    if (!pending) return Error("Launcher page lock");
    return std::exchange(**pending, std::nullopt);
}

Status open_workspace_from_launcher(App& app, const std::optional<std::string>& alias) {
    KOVA_TRY(show_workspace(app));
    return record_tool_use(app, "mail", alias);
}

Status show_chat(App& app, const std::string& conversation_id) {
    if (!utility_state(app).launcher_enabled.load(std::memory_order_relaxed))
        return Error("Enable Launcher in Desktop settings");
    if (!valid_conversation_id(conversation_id)) return Error("Invalid conversation");
    auto& windows = app.windows();
    if (!windows.exists(kChatLabel)) KOVA_TRY(windows.create(chat_spec(conversation_id)));
    app.events().emit_all("utility-conversation", Json{{"conversationId", conversation_id}});
    KOVA_TRY(hide_launcher(app));
    KOVA_TRY(show_window(app, kChatLabel));
    return focus_webview(app, kChatLabel);
}

Status hide_chat(App& app) {
    if (!app.windows().exists(kChatLabel)) return {};
    return app.windows().hide(kChatLabel);
}

}  // namespace kova_desktop::utility
