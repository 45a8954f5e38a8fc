#include "main/window_events.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "mail_host/mail_host.hpp"
#include "mail_pdf_preview/preview_downloads.hpp"
#include "main/command_gate.hpp"
#include "main/menu_events.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "main/presentation.hpp"
#include "main/workspace_startup.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/arena/queues.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/mcp/auth_listeners.hpp"
#include "updates/updates.hpp"

namespace kova_desktop {
namespace {
constexpr std::size_t kMaxMailLink = 16384;
}

std::optional<std::string> mail_link_text(std::string_view url) {
    if (url.size() > kMaxMailLink) return std::nullopt;
    // The scheme as RFC 3986 writes it: a letter, then letters, digits, "+",
    // "-" or ".", up to the first colon.
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string scheme(url.substr(0, colon));
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(scheme[0])) return std::nullopt;
    for (char& c : scheme) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Schemes are case-insensitive: "MAILTO:" is a mail link too, and is
    // passed on in the canonical lower case.
    if (scheme != "mailto") return std::nullopt;
    // Control characters are never part of a URL.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    return scheme + std::string(url.substr(colon));
}

namespace {

// Each mail link of the list, in order, becomes a compose command; answers
// how many there were.
std::size_t open_mail_links(App& app, const std::vector<std::string>& urls) {
    std::size_t opened = 0;
    for (const auto& url : urls) {
        if (auto link = mail_link_text(url)) {
            open_workspace_for_mail(app, nlohmann::json{{"type", "compose"}, {"mailto", *link}});
            ++opened;
        }
    }
    return opened;
}

}  // namespace

void handle_second_launch(App& app, const std::vector<std::string>& arguments) {
    // The mail command shows the workspace itself; bringing the application
    // forward first would run the start decision and show another window.
    if (open_mail_links(app, arguments) == 0) refocus_app(app);
}

bool handle_window_event(App& app, const std::string& label, WindowEventKind kind) {
    bool prevent = false;
    if (kind == WindowEventKind::focus_gained) updates::start_update_check(app, false);
    if (label == "launcher" && (kind == WindowEventKind::focus_gained || kind == WindowEventKind::focus_lost))
        utility::set_launcher_focus_lost(app, kind == WindowEventKind::focus_lost);
    if (kind == WindowEventKind::focus_gained || kind == WindowEventKind::scale_changed) {
        if (auto placed = apply_window_placement(app, label); !placed)
            std::fprintf(stderr, "Could not restore window placement: %s\n", placed.error().message.c_str());
    }
    if (kind == WindowEventKind::close_requested) {
        if (is_editor_window(label)) {
            prevent = true;
            app.events().emit_to({label}, "capture-editor-hide", nullptr);
        } else if (label == "main" || label == "chat") {
            prevent = true;
            (void)app.windows().hide(label);
        } else if (label == "launcher") {
            prevent = true;
            (void)utility::hide_launcher_restoring_focus(app);
        }
    }
    if (kind == WindowEventKind::destroyed) {
        forget_view(app, label);
        (void)utility::capture::close_editor_session(app, label);
        if (label == "workspace") {
            mail_host::mail_host_closed(app);
            auto* startup = app.state<WorkspaceStartup>();
            if (!startup || startup->phase() != StartupPhase::dismissed) show_main_window(app);
        }
    }
    return prevent;
}

bool handle_run_event(App& app, const RunEvent& event) {
    switch (event.kind) {
        case RunEventKind::exit_requested:
            return utility::capture::defer_exit_for_capture(app, event.exit_code);
        case RunEventKind::exit:
            mail_pdf_preview::reset_previews(app);
            utility::capture::cancel_capture(app);
            // A reply still streaming would hold the exit up to its end.
            utility::chat::stop_all_chat_streams(app);
            utility::arena::stop_arena_streams(app);
            utility::mcp::stop_sign_in_waits(app);
            return false;
        case RunEventKind::main_events_cleared:
            utility::hand_off_launcher_activation(app);
            utility::dismiss_unfocused_launcher(app);
            return false;
        case RunEventKind::opened_urls:
            open_mail_links(app, event.urls);
            return false;
        case RunEventKind::reopen:
            refocus_app(app);
            return false;
    }
    return false;
}

}  // namespace kova_desktop
