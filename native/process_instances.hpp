#pragma once
// One exact instance of one of the user's processes: its program path, a
// version that tells it apart from a later process with the same id, and
// signalling that instance only. A process id alone is never enough: ids are
// reused, and a quit must never reach the process that took over the id.

#include <cstdint>
#include <memory>
#include <string>

namespace kova_desktop::native {

enum class InstanceCheck {
    ok,
    // Process id 1 or below, this program, or another user's process.
    not_allowed,
    // Gone, unreadable, or the id now names another instance.
    ended_or_changed,
    // This system cannot signal one verified instance.
    unsupported,
    // The signalling call itself failed; see `system_error`.
    refused,
};

struct InstanceAnswer {
    InstanceCheck check = InstanceCheck::ok;
    int system_error = 0;  // errno, for `refused`
};

struct InstanceInfo {
    InstanceAnswer answer;
    std::uint32_t version = 0;
    std::string program_path;  // bytes as the system gives them
};

class ProcessInstances {
public:
    virtual ~ProcessInstances() = default;
    virtual InstanceInfo inspect(std::int32_t pid) = 0;
    // Whether `quit` can work at all on this system.
    virtual bool signals_supported() = 0;
    // SIGKILL with `force`, else SIGTERM; only to the instance whose version
    // is `expected_version`.
    virtual InstanceAnswer quit(std::int32_t pid, std::uint32_t expected_version, bool force) = 0;
};

// /proc (start time and user ids) and process file descriptors.
std::unique_ptr<ProcessInstances> make_linux_process_instances();

}  // namespace kova_desktop::native
