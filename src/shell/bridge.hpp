#pragma once
// The schemes of the application's web contexts and the command bridge.

#include <webkit2/webkit2.h>

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

// Page, asset and `ipc:` schemes of the application's own context.
void register_page_schemes(DesktopShell& shell, WebKitWebContext* app);
// The workspace context gets only an `ipc:` handler that refuses everything.
void register_workspace_schemes(DesktopShell& shell, WebKitWebContext* workspace);

// Settings and the page-side flag of a new web view.
void configure_web_view(DesktopShell& shell, ShellWindow& window);

}  // namespace kova_desktop::shell
