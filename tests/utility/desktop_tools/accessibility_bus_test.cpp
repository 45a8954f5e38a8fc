// The session's accessibility bus as the Linux platform checks it, on a
// session bus of the test's own that starts no service on demand: no
// org.a11y.Bus there, or an accessibility bus address that nobody listens
// on, is no accessibility.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "native/accessibility_bus.hpp"

namespace kova_desktop::testing {
namespace {

TEST(SessionAccessibilityBus, ASessionBusWithoutTheAccessibilityBusHasNone) {
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_FALSE(native::make_session_accessibility_bus()->reachable());
}

TEST(SessionAccessibilityBus, AnAddressNobodyListensOnIsNone) {
    ::setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/kova-test-accessibility-bus", 1);
    EXPECT_FALSE(native::make_session_accessibility_bus()->reachable());
    ::unsetenv("AT_SPI_BUS_ADDRESS");
}

TEST(SessionAccessibilityBus, NoSessionBusIsNone) {
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(native::make_session_accessibility_bus()->reachable());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace
}  // namespace kova_desktop::testing
