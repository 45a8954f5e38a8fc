#pragma once
// The web view of a window that shows an outside site (the workspace
// service): its policy for navigations, new windows, page loads, pages that
// cannot load and downloads, applied through WebKit's signals.

#include <webkit2/webkit2.h>

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

// Connects the window's policy (spec.policy) to its web view.
void attach_outside_page(DesktopShell& shell, ShellWindow& window);
// Downloads of the outside context reach the policy of their window.
void watch_outside_downloads(DesktopShell& shell, WebKitWebContext* context);

}  // namespace kova_desktop::shell
