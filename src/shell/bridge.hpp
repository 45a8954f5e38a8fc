#pragma once
// The schemes of the application's web contexts and the command bridge.

#include <webkit2/webkit2.h>

#include <string_view>

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

// Page, asset and `ipc:` schemes of the application's own context.
void register_page_schemes(DesktopShell& shell, WebKitWebContext* app);
// The workspace context gets only an `ipc:` handler that refuses everything.
void register_workspace_schemes(DesktopShell& shell, WebKitWebContext* workspace);

// Whether an application window may go to `address`. The application's
// windows keep to its own pages; an outside link goes to the user's browser
// and everything else is refused.
bool admit_app_navigation(DesktopShell& shell, std::string_view address, bool new_window);

// Settings, navigation rule and the page-side flag of a new web view.
void configure_web_view(DesktopShell& shell, ShellWindow& window);

}  // namespace kova_desktop::shell
