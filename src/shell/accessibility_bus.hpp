#pragma once
// Whether this session has an accessibility bus with its registry. GTK's
// accessibility bridge asks that registry for the desktop as soon as GTK
// starts; where nobody answers, it prints a warning on every start and
// achieves nothing, so the bridge is not loaded there at all.

#include <optional>
#include <string>

namespace kova_desktop::shell {

struct BusAddresses {
    // The session bus (DBUS_SESSION_BUS_ADDRESS); none means no session bus.
    std::optional<std::string> session;
    // The accessibility bus given directly (AT_SPI_BUS_ADDRESS); without it
    // the session bus's org.a11y.Bus is asked.
    std::optional<std::string> accessibility;
};

// The addresses this process's environment names.
BusAddresses bus_addresses_from_environment();

// True when the accessibility bus can be reached and its registry is
// running or can be started there.
bool accessibility_registry_reachable(const BusAddresses& addresses);

// Before GTK starts: turns the accessibility bridge off (NO_AT_BRIDGE) when
// no registry is reachable, unless the user chose for the bridge already.
void skip_accessibility_bridge_without_registry();

}  // namespace kova_desktop::shell
