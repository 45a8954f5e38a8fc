#pragma once
// An application with recording events and no windows, for tests that drive
// chat operations directly.

#include <filesystem>
#include <memory>

#include "support/recording_events.hpp"
#include "main/app.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::chat_testing {

struct TestApp {
    runtime::Runtime runtime;
    testing::RecordingEvents events;
    HeadlessWindows windows;
    App app;

    explicit TestApp(std::filesystem::path data_dir = std::filesystem::temp_directory_path())
        : app(runtime, AppPaths{data_dir, data_dir}, events, windows) {
        app.states().emplace<utility::chat::ChatStreams>();
    }
    ~TestApp() { runtime.blocking().wait_idle(); }
};

}  // namespace kova_desktop::chat_testing
