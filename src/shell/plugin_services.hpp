#pragma once
// The shell's own services that pages call as "plugin:<service>|<command>"
// (events, windows, web views, application facts, paths, images and their
// resources), after the access check. Each service is one row: its key, its
// typed parameters and its body; the parameters are read and checked before
// the body runs.

#include <string_view>
#include <vector>

#include "json/strict_json.hpp"
#include "main/command_outcome.hpp"
#include "shell/plugin_args.hpp"

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

struct PluginCall {
    DesktopShell& shell;
    ShellWindow& caller;
    const PluginArgs& args;
};

struct PluginService {
    std::string_view key;  // "plugin:window|close"
    std::vector<PluginParam> params;
    CommandOutcome (*body)(PluginCall& call);
};

const std::vector<PluginService>& plugin_services();
const PluginService* find_plugin_service(std::string_view key);

// The command part of a key ("plugin:window|close" gives "close").
std::string_view plugin_command_name(std::string_view key);

// payload: the call's JSON arguments, or nullptr when the body was raw bytes.
// A key without a service answers that the service does not exist.
CommandOutcome run_plugin_command(DesktopShell& shell, ShellWindow& caller, std::string_view key,
                                  const json::Payload* payload);

}  // namespace kova_desktop::shell
