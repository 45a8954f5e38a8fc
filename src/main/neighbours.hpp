#pragma once
// What the shell's start-up, presentation, menu and window events ask of the
// other parts of the application (the launcher, the session, capture, mail,
// updates). The defaults are what an application without those parts can
// honestly do: no launcher showing, no capture running, no saved session.
// Each part installs its own implementation at start-up.

#include <memory>
#include <mutex>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace kova_desktop {

class App;

enum class SessionAtLaunch { ready, locked, missing };

class ShellNeighbours {
public:
    virtual ~ShellNeighbours() = default;

    // Launcher.
    virtual bool launcher_visible(App&) { return false; }
    virtual Status hide_launcher(App& app);
    virtual Status hide_launcher_restoring_focus(App& app) { return hide_launcher(app); }
    // True when it brought the launcher forward.
    virtual Result<bool> refocus_launcher(App&) { return false; }
    virtual Status show_launcher_root(App&) { return Error("The launcher is not available yet."); }
    virtual Status save_previous_focus(App&) { return {}; }
    virtual Status focus_webview(App& app, std::string_view label);
    virtual void set_launcher_blurred(App&, bool) {}
    virtual void hand_off_launcher_activation(App&) {}
    virtual void dismiss_unfocused_launcher(App&) {}
    virtual bool welcome_tour_pending(App& app);

    // Capture.
    virtual bool capture_in_foreground(App&) { return false; }
    virtual void close_editor_session(App&, std::string_view) {}
    // True when quitting waits for a running capture.
    virtual bool defer_exit_for_capture(App&, int) { return false; }
    virtual void cancel_capture(App&) {}

    // Session: blocks; the caller applies the time limit.
    virtual Result<SessionAtLaunch> restore_session_at_launch(App& app);
    virtual void forget_saved_session(App& app);

    // Mail host.
    virtual void post_mail_host_message(App&, const nlohmann::json&) {}
    virtual void mail_host_closed(App&) {}
    virtual void reset_previews(App&) {}

    // Downloads window.
    virtual Status open_downloads_window(App&) { return Error("Downloads are not available yet."); }
};

// Managed state holding the implementation in use.
class ShellNeighboursSlot {
public:
    ShellNeighboursSlot() : current_(std::make_shared<ShellNeighbours>()) {}
    std::shared_ptr<ShellNeighbours> get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void install(std::shared_ptr<ShellNeighbours> neighbours) {
        std::lock_guard lock(mutex_);
        current_ = std::move(neighbours);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ShellNeighbours> current_;
};

// The installed implementation (the defaults when no slot is registered).
std::shared_ptr<ShellNeighbours> neighbours(App& app);

}  // namespace kova_desktop
