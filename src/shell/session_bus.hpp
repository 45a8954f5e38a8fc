#pragma once
// Whether this session has a bus for tray icons to live on.

#include <cstdlib>
#include <string_view>

namespace kova_desktop::shell {

// The tray protocol lives on the session bus; without one there is no tray
// to show an icon in, and asking GLib for the bus would start a bus of its
// own for this display.
inline bool session_bus_known() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address && std::string_view(address).rfind("disabled:", 0) != 0;
}

}  // namespace kova_desktop::shell
