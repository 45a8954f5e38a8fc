#pragma once
// Runs the fake screen-saver service on the test's session bus and asks it
// what it holds. Tests that use it run under dbus-run-session.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kova_desktop::testing {

class FakeScreenSaver {
public:
    struct Hold {
        std::uint32_t cookie;
        std::string application;
        std::string reason;
        bool operator==(const Hold&) const = default;
    };

    // Starts the program and waits until it owns its name.
    explicit FakeScreenSaver(const std::filesystem::path& program);
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    bool ready() const { return ready_; }
    std::vector<Hold> held();
    std::vector<std::uint32_t> cookies();
    void set_refusing(bool refusing);

private:
    int pid_ = -1;
    bool ready_ = false;
};

}  // namespace kova_desktop::testing
