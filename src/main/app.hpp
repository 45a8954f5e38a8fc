#pragma once
// The application handle that commands and handlers receive: managed states,
// the runtime, events, windows and the folders the application owns.

#include <filesystem>
#include <memory>

#include "main/events.hpp"
#include "main/states.hpp"
#include "main/window_shell.hpp"
#include "native/platform.hpp"
#include "runtime/runtime.hpp"

namespace kova_desktop {

struct AppPaths {
    std::filesystem::path data_dir;    // $XDG_DATA_HOME/<identifier>
    std::filesystem::path config_dir;  // $XDG_CONFIG_HOME/<identifier>

    // The folders of this user, derived from the XDG variables and HOME.
    static AppPaths for_current_user();
};

class App {
public:
    App(runtime::Runtime& runtime, AppPaths paths, EventSink& events, WindowShell& windows, native::Platform platform)
        : runtime_(runtime),
          paths_(std::move(paths)),
          events_(events),
          windows_(windows),
          platform_(std::move(platform)) {}

    runtime::Runtime& runtime() { return runtime_; }
    StateRegistry& states() { return states_; }
    const AppPaths& paths() const { return paths_; }
    EventSink& events() { return events_; }
    WindowShell& windows() { return windows_; }
    // The platform services; registration hands each state the ones it uses.
    const native::Platform& platform() const { return platform_; }

    template <class T>
    T* state() const { return states_.find<T>(); }

private:
    runtime::Runtime& runtime_;
    AppPaths paths_;
    EventSink& events_;
    WindowShell& windows_;
    native::Platform platform_;
    StateRegistry states_;
};

}  // namespace kova_desktop
