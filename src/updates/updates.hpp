#pragma once
// Software updates: one status that the windows show, the checks that keep
// it current (at start-up, then every 4 hours, when a window gains focus, and
// when asked), the download of a newer release and its install.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "native/program_installer.hpp"
#include "updates/manifest_request.hpp"
#include "updates/package_file.hpp"
#include "updates/release.hpp"
#include "updates/update_status.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::updates {

inline constexpr std::chrono::seconds kCheckSpacing{14'400};

// A downloaded package whose signature was verified.
struct PendingPackage {
    Release release;
    PackageFile package;
};

class Updates {
public:
    Updates(std::string installed_version, UpdaterSettings settings, std::shared_ptr<native::ProgramInstaller> installer)
        : settings_(std::move(settings)), installer_(std::move(installer)) {
        status_.installed = std::move(installed_version);
    }

    const UpdaterSettings& settings() const { return settings_; }
    native::ProgramInstaller* installer() const { return installer_.get(); }

    UpdateStatus status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    friend struct UpdatesAccess;
    const UpdaterSettings settings_;
    const std::shared_ptr<native::ProgramInstaller> installer_;

    mutable std::mutex mutex_;
    UpdateStatus status_;
    std::optional<PendingPackage> pending_;
    std::optional<std::chrono::system_clock::time_point> last_check_;
    bool in_flight_ = false;
    std::uint64_t progress_mark_ = 0;
};

// Registers `Updates` with the built-in updater settings and the platform's
// installer. Without usable settings every check fails (checkFailed).
void setup_updates(App& app);
// Starts the loop that checks at once and then every 4 hours.
void spawn_update_task(App& app);

// Starts a check unless one is running, an install is under way or (unless
// forced) the last check is less than 4 hours old.
void start_update_check(App& app, bool force);
// Sets the menu title and tells the windows that the status changed.
void publish_update_status(App& app);
// Opens or focuses the updates window, then checks unless checked lately.
Status open_updates_window(App& app);
// Installs the pending package of exactly this version and restarts; answers
// only when that did not happen.
Status install_update(App& app, const std::string& version);

// The time until the loop's next round, from the last check.
std::chrono::seconds next_loop_wait(std::optional<std::chrono::system_clock::time_point> last_check,
                                    std::chrono::system_clock::time_point now);

}  // namespace kova_desktop::updates
