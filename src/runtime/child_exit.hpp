#pragma once
// Waiting for a child process to end without polling: the child's process
// descriptor and a stop signal wake one sleep, which also ends at a deadline.

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "runtime/stop_signal.hpp"

namespace kova_desktop::runtime {

enum class ChildWait { ended, stopped, timed_out, failed };

// Waits until child `pid` has ended (it is left for the caller to reap),
// `stop` fires, or `deadline` passes (never without one).
ChildWait wait_for_child(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline,
                         const StopSignal* stop);

}  // namespace kova_desktop::runtime
