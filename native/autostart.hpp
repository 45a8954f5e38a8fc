#pragma once
// Start at login: whether the desktop session starts the application when
// the user logs in. Enable, disable and the current state are all it needs.

#include <filesystem>
#include <memory>

#include "core/result.hpp"

namespace kova_desktop::native {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual Status enable() = 0;
    virtual Status disable() = 0;
    // Whether the login item is on; an error when that cannot be told.
    virtual Result<bool> is_enabled() = 0;
};

// The application's desktop entry in config_home/autostart ($XDG_CONFIG_HOME),
// started by the desktop session at login; the entry runs this program
// without arguments.
std::unique_ptr<Autostart> make_xdg_autostart(const std::filesystem::path& config_home);

}  // namespace kova_desktop::native
