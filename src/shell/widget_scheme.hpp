#pragma once
// The `kova-widget:` scheme of interactive views and the web-view switches
// they rely on. A widget page is untrusted content: its frame is sandboxed
// (opaque origin), so the command bridge never admits it.

#include <webkit2/webkit2.h>

namespace kova_desktop::shell {

class DesktopShell;

void register_widget_scheme(DesktopShell& shell, WebKitWebContext* app);

// Answers whether peer connections read off after being switched off.
bool disable_peer_connections(WebKitWebView* view);

}  // namespace kova_desktop::shell
