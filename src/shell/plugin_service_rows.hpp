#pragma once
// The rows of the services that live in files of their own.

#include <vector>

#include "shell/plugin_services.hpp"

namespace kova_desktop::shell {

std::vector<PluginService> menu_services();
std::vector<PluginService> tray_services();

}  // namespace kova_desktop::shell
