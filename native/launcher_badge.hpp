#pragma once
// The count on the application's icon in a dock or task bar that shows one.

#include <cstdint>
#include <memory>
#include <string>

namespace kova_desktop::native {

class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;
    // 0 or less takes the count away.
    virtual void set_count(std::int64_t count) = 0;
};

// The launcher-entry signal (com.canonical.Unity.LauncherEntry Update) on
// the session bus, for the desktop entry `<application_id>.desktop`; docks
// that do not listen show nothing.
std::unique_ptr<LauncherBadge> make_launcher_entry_badge(const std::string& application_id);

}  // namespace kova_desktop::native
