#pragma once
// Finding the loopback ports on which known local model server applications
// listen, with the system's open-files lister.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/child_processes.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr const char* kListerPath = "/usr/bin/lsof";
inline constexpr std::size_t kMaxDiscoveredPorts = 8;

// The lister's command line, program path first.
std::vector<std::string> lister_command();

// The ports of the lister's field output, in the order first reported: at
// most eight, distinct, never 0 or the Ollama port.
std::vector<std::uint16_t> listening_ports(std::string_view lister_output);

// Runs the lister (blocking); an empty list when it cannot be run.
std::vector<std::uint16_t> discover_local_servers(native::ChildProcesses& processes);

}  // namespace kova_desktop::utility::local_chat
