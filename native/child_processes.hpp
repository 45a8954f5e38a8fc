#pragma once
// Runs a helper program to its end and collects what it wrote: an absolute
// path and an argument list (never a shell), its own process group, a time
// limit and a cap on what is kept of its output. Whatever ends the run, the
// whole group is killed and the child reaped before the answer.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::native {

struct ProcessRequest {
    // Absolute; a relative path is refused rather than searched for.
    std::filesystem::path program;
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    // "NAME=value" entries; none inherits this process's environment.
    std::optional<std::vector<std::string>> environment;
    // Written to its standard input, which is then closed.
    std::string input;
    std::chrono::milliseconds time_limit{std::chrono::seconds(10)};
    // Kept of each of standard output and standard error; the rest is read
    // and dropped so that the program never blocks on a full pipe.
    std::size_t output_limit = 1 << 20;
    // Stops the run early: the group is killed.
    const runtime::StopSignal* stop = nullptr;
};

enum class ProcessEnding {
    exited,     // `exit_code` holds its status
    signalled,  // killed by a signal it did not get from us
    timed_out,  // the time limit passed; we killed it
    stopped,    // the stop signal fired; we killed it
};

struct ProcessRun {
    ProcessEnding ending = ProcessEnding::exited;
    int exit_code = -1;
    std::string output;
    std::string error_output;
    // More was written than `output_limit` kept, on either stream.
    bool output_cut = false;

    bool succeeded() const { return ending == ProcessEnding::exited && exit_code == 0; }
};

class ChildProcesses {
public:
    virtual ~ChildProcesses() = default;
    // Blocks until the run has ended. An error only when the program could
    // not be started (missing, not executable, a relative path).
    virtual Result<ProcessRun> run(const ProcessRequest& request) = 0;
};

std::unique_ptr<ChildProcesses> make_posix_child_processes();

}  // namespace kova_desktop::native
