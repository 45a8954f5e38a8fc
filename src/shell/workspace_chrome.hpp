#pragma once
// The native half of the workspace window's title bar: a home control with
// the application's icon and the label "Workspace" over the top left of the
// page, and the "workspaceChrome" handler through which the page script (in
// its own script world) asks for it and learns how much room it takes.

#include "core/result.hpp"
#include "main/window_shell.hpp"

namespace kova_desktop::shell {

struct ShellWindow;

// Turns on back/forward gestures, registers the handler and the page script
// in the script world, and runs the script once for the page already there.
Status install_workspace_chrome(ShellWindow& window, const TitleBarSpec& bar);

}  // namespace kova_desktop::shell
