#pragma once
// Runs a system tool to its end and collects what it wrote: started by
// absolute path with an argument vector (never a shell), in a process group
// of its own, with no standard input. A run that outlives its time limit has
// its whole group killed; the child is reaped on every path.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::runtime {

struct ProgramLimits {
    std::chrono::milliseconds time{10000};
    // Per stream; output beyond it is read and dropped, so the tool never
    // blocks on a full pipe.
    std::size_t max_output_bytes = std::size_t{4} * 1024 * 1024;
};

struct ProgramOutput {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;  // -1 when it did not exit normally
};

// `argv[0]` is the program's absolute path; the environment is inherited.
// Fails when the program cannot be started, its output cannot be read, or
// it ran out of time.
Result<ProgramOutput> run_program(const std::vector<std::string>& argv, ProgramLimits limits = {});

}  // namespace kova_desktop::runtime
