#pragma once
// What the shell's start-up, presentation, menu and window events ask of the
// other parts of the application (the session, capture, mail, updates). The
// defaults are what an application without those parts can honestly do: no
// capture running, no saved session. The launcher's window is its own
// feature's (utility/launcher_window).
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

    virtual bool welcome_tour_pending(App& app);

    // Capture.
    virtual bool capture_in_foreground(App&) { return false; }
    virtual void close_editor_session(App&, std::string_view) {}

    // Session: blocks; the caller applies the time limit.
    virtual Result<SessionAtLaunch> restore_session_at_launch(App& app);
    virtual void forget_saved_session(App& app);

    // Mail host.
    virtual void post_mail_host_message(App&, const nlohmann::json&) {}
    virtual void mail_host_closed(App&) {}
    virtual void reset_previews(App&) {}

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
