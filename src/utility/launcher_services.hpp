#pragma once
// What the launcher's settings and set-up ask of the window system and of
// services that other parts of the application provide (the capture job,
// running chat replies, Accessibility).
// The defaults are what a headless process can honestly do: nothing to
// release or hide, no login item, no Accessibility trust. The parts that
// provide the real services install their own implementation at start-up.

#include <map>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "utility/launcher_page.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

class LauncherServices {
public:
    virtual ~LauncherServices() = default;

    // Stops every running chat reply (no window system needed; defined with the chat).
    virtual void stop_all_chat_streams(App& app);
    virtual void release_power_assertion(std::uint32_t) {}
    virtual bool accessibility_trusted() { return false; }
};

// Managed state holding the services in use.
class LauncherServicesSlot {
public:
    LauncherServicesSlot() : current_(std::make_shared<LauncherServices>()) {}

    std::shared_ptr<LauncherServices> get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void install(std::shared_ptr<LauncherServices> services) {
        std::lock_guard lock(mutex_);
        current_ = std::move(services);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<LauncherServices> current_;
};

}  // namespace kova_desktop::utility
