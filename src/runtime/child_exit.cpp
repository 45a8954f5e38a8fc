/*
 * Sleeps in one poll on two descriptors, a pidfd for the child and an eventfd that the stop
 * callback writes to, and turns whichever becomes readable into the result. Every way out of the
 * loop passes the line that forgets the hook.
 */
#include "runtime/child_exit.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "core/unique_fd.hpp"

namespace kova_desktop::runtime {

ChildWait wait_for_child(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline,
                         const StopSignal* stop) {
    UniqueFd child(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!child) return ChildWait::failed;
    // Shared with the stop callback, which may still run as this returns.
    auto stopped = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC));
    if (!*stopped) return ChildWait::failed;
    std::optional<StopSignal> signal;
    std::uint64_t hook = 0;
    if (stop) {
        signal.emplace(*stop);
        hook = signal->on_stop([stopped] {
            std::uint64_t one = 1;
            (void)!::write(stopped->get(), &one, sizeof one);
        });
    }
    ChildWait outcome = ChildWait::failed;
    while (true) {
        int timeout = -1;
        if (deadline) {
            // Rounded up, so 0.4 ms left gives a timeout of 1 and not a busy loop of zero
            // timeouts.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                outcome = ChildWait::timed_out;
                break;
            }
            // The cap keeps the cast within int: with 90 s left, poll sleeps up to 60 s and the
            // next pass works out the remaining 30 s.
            timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60000));
        }
        pollfd waits[2] = {{child.get(), POLLIN, 0}, {stopped->get(), POLLIN, 0}};
        int woke = ::poll(waits, 2, timeout);
        if (woke < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at first, so a child that ended as the stop fired counts as ended.
        if (waits[0].revents & POLLIN) {
            outcome = ChildWait::ended;
            break;
        }
        if (waits[1].revents & POLLIN) {
            outcome = ChildWait::stopped;
            break;
        }
    }
    if (signal) signal->forget(hook);
    return outcome;
}

}  // namespace kova_desktop::runtime
