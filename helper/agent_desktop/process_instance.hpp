#pragma once
// One run of a process: the machine's boot and the process's start time, so
// a process id reused by a later process gives another text.

#include <optional>
#include <string>

namespace agent_desktop {

std::optional<std::string> process_instance(unsigned pid);

}  // namespace agent_desktop
