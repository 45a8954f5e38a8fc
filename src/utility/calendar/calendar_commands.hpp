#pragma once
// The calendar commands, by group; features::calendar() collects them.

#include <vector>

#include "main/command_spec.hpp"

namespace kova_desktop::utility::calendar {

std::vector<CommandSpec> workspace_calendar_commands();  // workspace_calendar_commands.cpp
std::vector<CommandSpec> local_calendar_commands();      // local_calendar_commands.cpp
std::vector<CommandSpec> event_commands();               // event_commands.cpp
std::vector<CommandSpec> travel_commands();              // travel_command.cpp

}  // namespace kova_desktop::utility::calendar
