#include "utility/local_chat/server/discover_servers.hpp"

#include <algorithm>
#include <optional>

#include "utility/local_chat/server/local_model_client.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

// The server applications whose listening sockets count, each matched as
// the start of a process's command name, with a capital and in lower case.
constexpr const char* kServerNames[] = {"burrow", "warren", "holt"};

std::optional<std::uint16_t> port_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Invalid UTF-8 only ever appears in lines that are skipped: a port line is
// ASCII from its first byte, so no replacement is needed to read it.
std::optional<std::string_view> port_text(std::string_view line) {
    constexpr std::string_view loopback = "n127.0.0.1:";
    constexpr std::string_view any_address = "n*:";
    if (line.substr(0, loopback.size()) == loopback) return line.substr(loopback.size());
    if (line.substr(0, any_address.size()) == any_address) return line.substr(any_address.size());
    return std::nullopt;
}

}  // namespace

std::vector<std::string> lister_command() {
    std::vector<std::string> argv{kListerPath, "-nP", "-a"};
    for (const char* name : kServerNames) {
        std::string capital(name);
        capital.front() = static_cast<char>(capital.front() - 'a' + 'A');
        argv.insert(argv.end(), {"-c", capital, "-c", name});
    }
    argv.insert(argv.end(), {"-i4TCP", "-sTCP:LISTEN", "-Fn"});
    return argv;
}

std::vector<std::uint16_t> listening_ports(std::string_view output) {
    std::vector<std::uint16_t> ports;
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto text = port_text(line);
        if (!text) continue;
        auto port = port_number(*text);
        if (!port || *port == 0 || *port == kOllamaPort) continue;
        if (std::find(ports.begin(), ports.end(), *port) != ports.end()) continue;
        if (ports.size() < kMaxDiscoveredPorts) ports.push_back(*port);
    }
    return ports;
}

std::vector<std::uint16_t> discover_local_servers(native::ChildProcesses& processes) {
    auto command = lister_command();
    native::ProcessRequest request;
    request.program = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    // The exit status is not examined: lsof exits 1 when nothing listens.
    auto ran = processes.run(request);
    if (!ran || ran->ending != native::ProcessEnding::exited) return {};
    return listening_ports(ran->output);
}

}  // namespace kova_desktop::utility::local_chat
