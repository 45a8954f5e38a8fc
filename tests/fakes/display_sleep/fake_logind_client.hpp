#pragma once
// A private "system" bus (a dbus-daemon of the test's own) with the fake
// login manager on it. While it lives, DBUS_SYSTEM_BUS_ADDRESS names that
// bus, so the program's system-bus calls reach it; afterwards the variable
// names a bus that does not exist.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kova_desktop::testing {

class FakeLogind {
public:
    struct Inhibitor {
        std::string what;
        std::string who;
        std::string why;
        std::string mode;
        bool operator==(const Inhibitor&) const = default;
    };

    explicit FakeLogind(const std::filesystem::path& program);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    bool ready() const { return ready_; }
    std::vector<Inhibitor> inhibitors();

private:
    int bus_pid_ = -1;
    int manager_pid_ = -1;
    std::string address_;
    bool ready_ = false;
};

// Points DBUS_SYSTEM_BUS_ADDRESS at a socket nobody listens on.
void forget_system_bus();

}  // namespace kova_desktop::testing
