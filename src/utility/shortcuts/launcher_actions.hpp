#pragma once
// What a global shortcut opens: the launcher on the shortcut's page (a
// second press hides it), the workspace, or an area capture.

#include "core/result.hpp"
#include "utility/launcher_page.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// On the main thread.
Status run_launcher_action(App& app, LauncherPage page);

}  // namespace kova_desktop::utility
