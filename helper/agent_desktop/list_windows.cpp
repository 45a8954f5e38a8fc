/*
 * Lists the open X11 windows and marks those whose process also appears on the accessibility bus.
 * The two sources share only the pid, so the set of readable pids is built first and each window
 * is looked up in it.
 */
#include "accessibility.hpp"
#include "commands.hpp"
#include "process_instance.hpp"

#include <set>

namespace agent_desktop {

Outcome<Json> list_windows(const Invocation& call) {
    auto applications = accessible_applications();
    // An unreachable bus fails the whole command, so windows are not wrongly listed as
    // inaccessible.
    if (!applications.ok()) return applications.failure();
    std::set<unsigned> readable;
    // A pid of 0 is left out, so two unknown processes never match.
    for (const auto& application : applications.value())
        if (application.pid != 0) readable.insert(application.pid);

    const std::string* app = call.line.option("--app");
    Json windows = Json::array();
    for (const auto& window : client_windows(call.display)) {
        if (app && window.app_name != *app) continue;
        auto instance = process_instance(window.pid);
        windows.push_back({
            {"id", window_id_text(window.xid)},
            {"app_name", window.app_name},
            {"title", window.title},
            {"pid", window.pid},
            {"process_instance", instance ? Json(*instance) : Json(nullptr)},
            {"visible", window.visible},
            {"accessible", window.pid != 0 && readable.contains(window.pid)},
        });
    }
    return windows;
}

}  // namespace agent_desktop
