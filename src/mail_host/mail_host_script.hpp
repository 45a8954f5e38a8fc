#pragma once
// The page half of the mail host: runs in its own script world of the
// workspace window's top frame and turns the page's "kova:mail-host" events
// into messages to the core, the replies into "kova:mail-host-reply", and
// queued commands into "kova:mail-command" events.

#include <string>
#include <string_view>

namespace kova_desktop::mail_host {

inline constexpr const char* kHandlerName = "mailHost";
inline constexpr const char* kWakeScript = "globalThis.mailHostWake?.()";

// The script world: the first two parts of the application identifier and ".workspace.mail".
std::string mail_host_world(std::string_view identifier);
std::string mail_host_script(std::string_view service_origin);

}  // namespace kova_desktop::mail_host
