/*
 * Decides which window the user sees at launch, on refocus and after a menu action. At launch
 * open_workspace_at_launch builds a hidden workspace, a background job waits for the restored
 * session and the page's first answer, and present_workspace, posted to the main loop, keeps that
 * window or falls back to another. WorkspaceStartup is the state they share: the launch result is
 * acted on only if finish agrees, and show_workspace settles it before acting. The address helpers
 * tell a workspace page from a sign-in page or a foreign one.
 */
#include "main/presentation.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "login/saved_session.hpp"
#include "mail_host/mail_host.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/welcome/welcome_tour.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "main/main_step.hpp"
#include "main/workspace_startup.hpp"
#include "runtime/deadline.hpp"
#include "view/workspace_window.hpp"

namespace kova_desktop {
namespace {

using view::build_workspace_window;

using namespace std::chrono_literals;
// The two waits run one after the other, so the launch decision can take up to 25 seconds: 5 for
// the session, then 20 for the page.
constexpr auto kSessionRestoreLimit = 5s;
constexpr auto kFirstAnswerLimit = 20s;

void log_failure(const char* prefix, const Error& error) {
    std::fprintf(stderr, "%s%s\n", prefix, error.message.c_str());
}

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

WorkspaceStartup* startup_state(App& app) { return app.state<WorkspaceStartup>(); }

bool visible_or_minimized(App& app, std::string_view label) {
    auto& windows = app.windows();
    return windows.exists(label) && (windows.is_visible(label) || windows.is_minimized(label));
}

}  // namespace

const std::vector<std::string>& shell_window_labels() {
    static const std::vector<std::string> labels = {"main",     "workspace",        "launcher", "chat",
                                                    "desktop-settings", "downloads", "updates"};
    return labels;
}

std::string workspace_service_origin() {
    if constexpr (build::kTestHooks) {
        if (const char* value = std::getenv("KOVA_TEST_SERVICE_ORIGIN"); value && *value) return value;
    }
    return build::kServiceOrigin;
}

std::string workspace_resume_address() { return workspace_service_origin() + "/api/auth/desktop/resume"; }

// Splits an address into an origin fit for string comparison and a path without query or fragment.
// Scheme and host are lowercased, the path keeps its case. Without "://" after the first colon, or
// without a host, both parts stay empty.
AddressParts address_parts(std::string_view address) {
    AddressParts parts;
    auto colon = address.find(':');
    if (colon == std::string_view::npos || address.substr(colon, 3) != "://") return parts;
    std::string scheme = lower(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view after = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The host begins after the last '@'; user info must not become part of the origin.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string host(authority);
    std::string port;
    // A colon with a ']' after it lies inside an IPv6 host. "[::1]:8080" splits into host "[::1]"
    // and port "8080", while "[::1]" alone has no port.
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
        host = std::string(authority.substr(0, port_colon));
        port = std::string(authority.substr(port_colon + 1));
    }
    host = lower(host);
    if (host.empty()) return parts;
    // Default ports are dropped so that https with port 443 compares equal to https with none;
    // port 8443 would stay.
    if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) port.clear();
    parts.origin = scheme + "://" + host + (port.empty() ? "" : ":" + port);
    auto path_end = after.find_first_of("?#");
    parts.path = std::string(after.substr(0, path_end));
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

// An exact string match, so the service origin must be in the form address_parts builds:
// lowercase, no default port, no trailing slash. An address that cannot be split never matches.
bool is_workspace_origin(std::string_view address) {
    auto parts = address_parts(address);
    return !parts.origin.empty() && parts.origin == workspace_service_origin();
}

// "/api/auth/" is ten characters, and substr shortens itself for shorter paths. The resume address
// falls under this prefix too, so a page still there does not count as signed in.
bool is_sign_in_path(std::string_view path) { return path == "/login" || path.substr(0, 10) == "/api/auth/"; }

bool any_window_visible(App& app, const std::vector<std::string>& labels) {
    for (const auto& label : labels)
        if (visible_or_minimized(app, label)) return true;
    return false;
}

void open_workspace_at_launch(App& app) {
    if (any_window_visible(app, shell_window_labels())) return;
    if (utility::launcher_visible(app)) return;
    if (utility::capture::capture_in_foreground(app)) return;
    if (app.windows().exists("workspace")) return;
    if (utility::welcome_tour_pending(app)) {
        present_main_window(app);
        return;
    }
    auto* startup = startup_state(app);
    if (!startup) return;
    // The handle for the page's first answer is taken before the window, and so the page, exists.
    auto answer = startup->begin();

    // The saved session is restored while the workspace page loads.
    auto restored = runtime::start_blocking(app.runtime().blocking(),
                                            [&app] { return login::restore_session_at_launch(app); });

    Status built = build_workspace_window(app, workspace_resume_address());
    // A quit meanwhile ends the waits; the loop then runs nothing more.
    runtime::StopSignal loop_end = loop_end_of(app);
    // The waits block, so they run on the blocking pool. A failed build or a session that is not
    // "ready" skips the wait for the page and leaves no_answer; each path still posts
    // present_workspace. The job holds app by reference, so app must outlive it.
    app.runtime().blocking().spawn([&app, built, restored, answer, loop_end] {
        StartupOutcome outcome = StartupOutcome::no_answer;
        if (!built) {
            log_failure("Could not open the workspace at launch: ", built.error());
        } else if (auto session = restored.wait_for(kSessionRestoreLimit, loop_end);
                   session && session->ok() && **session == "ready") {
            if (auto first = answer.wait_for(kFirstAnswerLimit, loop_end))
                outcome = *first ? StartupOutcome::sign_in_needed : StartupOutcome::signed_in;
        }
        app.runtime().main().post([&app, outcome] { present_workspace(app, outcome); });
    });
}

void present_workspace(App& app, StartupOutcome outcome) {
    auto& windows = app.windows();
    // Worked out before anything is shown below, since a window shown here would itself count as
    // visible.
    bool may_take_focus = !any_window_visible(app, shell_window_labels()) && !utility::launcher_visible(app) &&
                          !utility::capture::capture_in_foreground(app);
    bool keep = false;
    if (windows.exists("workspace")) {
        if (auto address = windows.current_url("workspace"); address.ok() && is_workspace_origin(*address)) {
            // The window is kept only when the page is past sign-in, the answer was signed_in and
            // nothing else is in front of the user.
            keep = !is_sign_in_path(address_parts(*address).path) && outcome == StartupOutcome::signed_in &&
                   may_take_focus;
        }
    }
    auto* startup = startup_state(app);
    if (!startup || !startup->finish(keep)) return;
    if (keep) {
        if (auto focused = focus_workspace_window(app); !focused) {
            log_failure("Could not present the workspace: ", focused.error());
            present_main_window(app);
        }
        return;
    }
    // A rejected window goes even when focus may not be taken, so no hidden workspace is left
    // behind; only the replacement window is held back.
    destroy_workspace_window(app);
    if (!may_take_focus) return;
    if (outcome == StartupOutcome::sign_in_needed)
        (void)open_connect_window(app);
    else
        present_main_window(app);
}

// Tries the launcher, then the workspace, then the main window, and stops at the first that
// applies. With none of them open it runs the launch sequence again.
void refocus_app(App& app) {
    auto& windows = app.windows();
    auto launcher = utility::refocus_launcher(app);
    if (!launcher) {
        log_failure("Could not refocus the launcher: ", launcher.error());
        return;
    }
    if (*launcher) return;
    if (windows.exists("workspace")) {
        if (windows.is_visible("workspace") || windows.is_minimized("workspace")) {
            (void)focus_workspace_window(app);
        } else if (auto* startup = startup_state(app)) {
            // A hidden workspace in another phase is left alone, so a launch still under way can
            // decide what to show.
            auto phase = startup->phase();
            if (phase == StartupPhase::idle || phase == StartupPhase::dismissed) show_main_window(app);
        }
        return;
    }
    if (visible_or_minimized(app, "main")) {
        show_main_window(app);
        return;
    }
    open_workspace_at_launch(app);
}

// Reuses an open workspace only when its page is on the service origin and past sign-in; otherwise
// it is sent to the resume address, or built there if no window exists.
Status show_workspace(App& app) {
    if (auto* startup = startup_state(app)) startup->settle();
    KOVA_TRY(utility::hide_launcher(app));
    auto& windows = app.windows();
    if (windows.exists("workspace")) {
        auto address = windows.current_url("workspace");
        if (!address) return std::move(address).error();
        if (is_workspace_origin(*address) && !is_sign_in_path(address_parts(*address).path))
            return focus_workspace_window(app);
    }
    return open_workspace_at(app, workspace_resume_address());
}

Status open_workspace_at(App& app, const std::string& address) {
    auto& windows = app.windows();
    if (windows.exists("workspace")) {
        KOVA_TRY(windows.navigate("workspace", address));
        // The page has changed by now, but a visible launcher keeps the focus, and that counts as
        // success.
        if (utility::launcher_visible(app)) return {};
        return focus_workspace_window(app);
    }
    // A start-up left from launch belonged to a window that is gone; the new
    // window is no longer the launch's, and its page must be able to show it.
    if (auto* startup = startup_state(app)) startup->settle();
    // The new window stays hidden until its page answers: a signed-in page
    // shows it, the sign-in page starts the connect flow instead.
    return build_workspace_window(app, address);
}

// The main window is hidden last, so if showing or focusing the workspace fails the user still has
// it on screen.
Status focus_workspace_window(App& app) {
    KOVA_TRY(show_window(app, "workspace"));
    KOVA_TRY(utility::focus_webview(app, "workspace"));
    if (app.windows().exists("main")) KOVA_TRY(app.windows().hide("main"));
    return {};
}

// The launcher has to be hidden before the end, because show_main_window does nothing while it is
// visible. When finish accepts, the workspace built at launch is destroyed, as the connect flow
// takes its place.
Status open_connect_window(App& app) {
    if (auto* startup = startup_state(app); startup && startup->finish(false)) destroy_workspace_window(app);
    KOVA_TRY(utility::hide_launcher(app));
    if (app.windows().exists("chat")) KOVA_TRY(app.windows().hide("chat"));
    app.events().emit_to({"main"}, "desktop-connect", nullptr);
    show_main_window(app);
    return {};
}

Status open_desktop_settings_window(App& app) {
    // The previous focus is saved before hiding the launcher, a step that can itself move the
    // focus.
    KOVA_TRY(utility::save_previous_focus(app));
    KOVA_TRY(utility::hide_launcher(app));
    if (app.windows().exists("desktop-settings")) {
        KOVA_TRY(show_window(app, "desktop-settings"));
        return utility::focus_webview(app, "desktop-settings");
    }
    WindowSpec spec;
    spec.label = "desktop-settings";
    spec.url = "index.html?surface=settings";
    spec.title = "Kova Desktop Settings";
    spec.width = 700;
    spec.height = 560;
    spec.min_width = 620;
    spec.min_height = 540;
    spec.background = kPageBackground;
    // It keeps no saved placement: each first show is in the middle of the
    // screen, not squeezed into whatever corner the window manager has free.
    spec.centred = true;
    return app.windows().create(spec);
}

void destroy_workspace_window(App& app) {
    if (app.windows().exists("workspace")) (void)app.windows().destroy("workspace");
}

void show_main_window(App& app) {
    if (utility::launcher_visible(app)) return;
    if (!app.windows().exists("main")) return;
    (void)show_window(app, "main");
    (void)app.windows().focus("main");
}

// Unlike show_main_window this does not give way to a visible launcher, and it logs failures.
// Focus is tried even when show failed.
void present_main_window(App& app) {
    auto& windows = app.windows();
    if (!windows.exists("main")) return;
    if (auto shown = windows.show("main"); !shown) log_failure("Could not show window: ", shown.error());
    if (auto focused = utility::focus_webview(app, "main"); !focused)
        log_failure("Could not present the main window: ", focused.error());
}

void open_workspace_for_mail(App& app, const nlohmann::json& mail_command) {
    // Posted before the setup check, so the mail host gets the command even when setup is
    // incomplete and no window opens.
    mail_host::post_mail_host_message(app, mail_command);
    auto* complete = app.state<SetupComplete>();
    if (!complete || !complete->get()) return;
    if (auto shown = show_workspace(app); !shown) log_failure("Could not open the workspace for mail: ", shown.error());
}

// A failed placement is only logged; the window is still shown, or the launch sequence started for
// "main".
void restore_window_placement(App& app, const std::string& label) {
    if (auto placed = apply_window_placement(app, label); !placed)
        log_failure("Could not restore window placement: ", placed.error());
    if (label == "main") {
        open_workspace_at_launch(app);
    } else if (label == "updates" || label == "downloads" || label == "desktop-settings") {
        if (auto shown = app.windows().show(label); !shown) log_failure("Could not show window: ", shown.error());
    }
}

Status apply_window_placement(App& app, std::string_view label) {
    static const std::vector<std::string_view> placed = {"main",     "chat",      "updates",         "launcher",
                                                         "workspace", "downloads", "desktop-settings"};
    for (auto candidate : placed)
        if (candidate == label) return app.windows().fit_to_work_area(label);
    return {};
}

// The window is fitted to the work area before it is shown, so it does not appear in one place and
// then move. A missing window counts as success, so callers that need one must check for it.
Status show_window(App& app, std::string_view label) {
    auto& windows = app.windows();
    if (!windows.exists(label)) return {};
    KOVA_TRY(apply_window_placement(app, label));
    KOVA_TRY(windows.unminimize(label));
    return windows.show(label);
}

}  // namespace kova_desktop
