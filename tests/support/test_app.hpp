#pragma once
// An application without a window system for tests: a runtime, a temporary
// data folder, recorded events and channel messages, and a helper that calls
// a command through the real gate and waits for its answer. Tests that drive
// one feature directly start it bare and add only the states they need.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"

namespace kova_desktop::testing {

struct TestAppOptions {
    // Register the managed states as start-up does and run the headless part
    // of the setup step (the local store under the temporary folder); when
    // false the application has no states at all.
    bool set_up = true;
    // Adds states of the test's own (after the managed ones, if any).
    std::function<void(App&)> add_states;
    // The platform services the states are handed.
    native::Platform platform = test_platform();
};

class TestApp {
public:
    explicit TestApp(TestAppOptions options = {})
        : app_(runtime_, AppPaths{data_.path() / "data", data_.path() / "config"}, events_, windows_,
               std::move(options.platform)) {
        if (options.set_up) {
            register_early_states(app_);
            register_shell_states(app_);
            setup_status_ = setup_headless(app_);
        }
        if (options.add_states) options.add_states(app_);
    }
    // Blocking work still running may use the application; it ends first.
    ~TestApp() { runtime_.blocking().wait_idle(); }

    const Status& setup_status() const { return setup_status_; }

    App& app() { return app_; }
    RecordingEvents& events() { return events_; }
    runtime::Runtime& runtime() { return runtime_; }

    // Calls `command` from window `label` with a JSON payload text (or raw
    // bytes) and waits for the answer, running main-thread work meanwhile.
    CommandOutcome call(const std::string& command, const std::string& payload = "{}", const std::string& label = "main") {
        auto parsed = json::parse_payload(payload);
        if (!parsed) return CommandError::sentence("test payload is not JSON: " + parsed.error().message);
        return call_with(command, CommandPayload(std::move(parsed).value()), label);
    }

    CommandOutcome call_with(const std::string& command, CommandPayload payload, const std::string& label = "main") {
        auto answers = std::make_shared<std::atomic<int>>(0);
        CommandCall call{command, std::move(payload), label, [answers](const CommandOutcome&) { ++*answers; }};
        CommandOutcome outcome = call_and_wait(app_, std::move(call));
        answer_count_ = *answers;
        return outcome;
    }

    int last_answer_count() const { return answer_count_; }

private:
    TempDir data_;
    runtime::Runtime runtime_;
    RecordingEvents events_;
    HeadlessWindows windows_;
    App app_;
    int answer_count_ = 0;
    Status setup_status_;
};

// The error value of an outcome as text ("" when it succeeded).
inline std::string error_text(const CommandOutcome& outcome) {
    if (outcome.ok()) return "";
    const Json& v = outcome.error().value;
    return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace kova_desktop::testing
