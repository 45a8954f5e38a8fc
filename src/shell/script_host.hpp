#pragma once
// The native half of a page script that lives in its own script world of a
// web view's top frame and asks the core through a handler with reply.

#include "core/result.hpp"
#include "main/window_shell.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace kova_desktop::shell {

// Registers the handler in the world, adds the script at document start for
// the top frame, and runs it once for the page already there.
Status install_script_host(WebKitWebView* view, const ScriptHostSpec& host);

// Whether `uri` lies on exactly `origin` ("scheme://host[:port]").
bool uri_has_origin(std::string_view uri, std::string_view origin);

}  // namespace kova_desktop::shell
