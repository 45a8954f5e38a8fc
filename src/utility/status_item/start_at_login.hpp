#pragma once
// Start at login: the login item kept by the platform's autostart service,
// and the "Start Kova at Login" check item that shows it in the status menu
// and the application menu (one identifier, one check mark).

#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "main/app.hpp"
#include "native/autostart.hpp"

namespace kova_desktop::utility {

inline constexpr std::string_view kStartAtLoginItem = "start-at-login";

// Managed state: the service behind the check item.
class StartAtLoginMenu {
public:
    explicit StartAtLoginMenu(std::shared_ptr<native::Autostart> service) : service_(std::move(service)) {}
    native::Autostart& service() { return *service_; }

private:
    std::shared_ptr<native::Autostart> service_;
};

// Switches the login item, then sets the check mark to what the service
// reports afterwards, also when switching failed.
Status set_launch_at_login(App& app, bool on);
// Whether the login item is on; false when that cannot be told.
bool launch_at_login(App& app);

}  // namespace kova_desktop::utility
