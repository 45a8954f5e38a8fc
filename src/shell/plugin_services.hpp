#pragma once
// The shell's own services that pages call as "plugin:<service>|<command>"
// (events, windows, web views, application facts), after the access check.

#include <string_view>

#include "main/command_outcome.hpp"

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

CommandOutcome run_plugin_command(DesktopShell& shell, ShellWindow& caller, std::string_view key, const Json& args);

}  // namespace kova_desktop::shell
