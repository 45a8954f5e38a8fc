/*
 * Passes channel messages to their window and works out the user's data and configuration folders
 * from the environment.
 */
#include "main/app.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"

namespace kova_desktop {

void Channel::send(const Json& message) const {
    if (sink_) sink_->send_channel(window_label_, id_, message);
}

// True means the message was passed to the sink, not that the page has handled it.
bool Channel::try_send(const Json& message) const {
    if (!sink_ || !sink_->window_open(window_label_)) return false;
    sink_->send_channel(window_label_, id_, message);
    return true;
}

namespace {
// An unset, empty or relative variable is ignored: "data" gives HOME plus `home_relative`, or /tmp
// without a HOME.
std::filesystem::path env_dir(const char* name, const char* home_relative) {
    if (const char* v = std::getenv(name); v && *v && std::filesystem::path(v).is_absolute()) return v;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / home_relative;
}
}  // namespace

AppPaths AppPaths::for_current_user() {
    return AppPaths{env_dir("XDG_DATA_HOME", ".local/share") / build::kIdentifier,
                    env_dir("XDG_CONFIG_HOME", ".config") / build::kIdentifier};
}

}  // namespace kova_desktop
