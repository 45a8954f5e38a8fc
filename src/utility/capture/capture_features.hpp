#pragma once
// The capture commands of each part of the feature, collected by
// features::capture().

#include <vector>

#include "main/command_spec.hpp"

namespace kova_desktop::utility::capture {

std::vector<CommandSpec> recents_command_specs();  // recents_commands.cpp
std::vector<CommandSpec> editor_command_specs();   // editor_commands.cpp
std::vector<CommandSpec> finish_command_specs();   // finish_command.cpp

}  // namespace kova_desktop::utility::capture
