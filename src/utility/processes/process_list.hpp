#pragma once
// The user's running processes, read afresh on every call from the process
// lister (optionally narrowed to those listening on one TCP port by the
// open-files lister), and quitting one exact instance of them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include <nlohmann/json.hpp>

#include "native/child_processes.hpp"
#include "native/process_instances.hpp"

namespace kova_desktop::utility::processes {

inline constexpr const char* kProcessLister = "/bin/ps";
inline constexpr const char* kOpenFilesLister = "/usr/bin/lsof";

struct ProcessRow {
    std::int32_t pid = 0;
    std::uint32_t version = 0;
    std::string name;
    double cpu = 0;
    std::uint64_t memory_bytes = 0;
};

struct ProcessList {
    std::vector<ProcessRow> rows;
    bool can_quit = false;
};

struct QuitRequest {
    std::int32_t pid = 0;
    std::uint32_t version = 0;
    bool force = false;
    std::optional<std::uint16_t> port;
};

// The system services a call uses.
struct ProcessTools {
    native::ChildProcesses& children;
    native::ProcessInstances& instances;
};

// One line of the lister's "pid cpu rss" output, or nothing when the line
// gives no row (malformed, not in `listening`, not inspectable).
std::optional<ProcessRow> parse_process_row(std::string_view line, const std::set<std::int32_t>* listening,
                                            native::ProcessInstances& instances);

Result<std::set<std::int32_t>> listening_pids(native::ChildProcesses& children, std::uint16_t port);
Result<ProcessList> list_processes(const ProcessTools& tools, std::optional<std::uint16_t> port);
Status quit_process(const ProcessTools& tools, const QuitRequest& request);

nlohmann::ordered_json process_list_json(const ProcessList& list);

}  // namespace kova_desktop::utility::processes
