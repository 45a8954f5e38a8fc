#pragma once
// Start-up builds the application context on a thread of its own with a
// large stack (building it walks deep structures), while the main thread
// waits.

#include <cstddef>
#include <functional>

#include "core/result.hpp"

namespace kova_desktop {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `build` on a new thread with a stack of `stack_bytes` and waits for it.
// Fails with "unable to create thread with 8MiB stack" when the thread cannot
// be started; otherwise answers what the builder answered (a throw becomes
// its error).
Result<Status> run_on_large_stack(const std::function<Status()>& build,
                                  std::size_t stack_bytes = kContextThreadStack);

// What start-up does with a failure of that thread: one line on standard
// error and exit status 101.
[[noreturn]] void exit_context_failure(const Error& error);

// What start-up does with the thread's outcome: returns when the context was
// made. A thread that could not start stops start-up with exactly its
// sentence as the fatal line (status 1, as every failed start); a failed
// builder ends through `exit_context_failure`.
void finish_context_thread(const Result<Status>& outcome);

}  // namespace kova_desktop
