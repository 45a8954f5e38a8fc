/*
 * Spawns a program with its output on two pipes, reads both in one poll loop until each reports
 * its end, then waits for the exit status. One deadline, set just after the spawn, covers both the
 * reading and the waiting. From the spawn on, a Child object owns the process, so an early return
 * still kills the group and reaps the child through its destructor.
 */
#include "runtime/child_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "core/unique_fd.hpp"

extern char** environ;

namespace kova_desktop::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// The started child: its group is killed and the child reaped unless it was
// already waited for.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        // Both wait functions set `pid_` to -1 once the child is reaped, because the system may
        // then give its number to another process.
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        wait();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Blocks until the child has exited; answers its exit status or -1.
    int wait() {
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return exit_status(done, status);
    }
    // The exit status once the child exited before `deadline`; nothing when
    // it is still running then.
    std::optional<int> wait_until(Clock::time_point deadline) {
        // The pause doubles from 1 ms through 2, 4, 8 and 16 and then stays at 20, so a quick exit
        // is noticed early and a slow one costs few wake-ups.
        auto pause = std::chrono::milliseconds(1);
        while (true) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done < 0 && errno == EINTR) continue;
            // Zero means still running. A pid or an error both end the wait, and the error becomes
            // status -1.
            if (done != 0) {
                pid_ = -1;
                return exit_status(done, status);
            }
            // Tested after waitpid, so a child that has already exited is reported even when the
            // deadline has passed.
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    void kill_group() { ::kill(-pid_, SIGKILL); }

private:
    static int exit_status(pid_t done, int status) {
        // A child ended by a signal has no exit status and gives -1.
        if (done < 0 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    pid_t pid_;
};

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int fds[2];
    // With O_CLOEXEC the child loses these descriptors at exec and keeps only the copies that dup2
    // puts on 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

}  // namespace

Result<ProgramOutput> run_program(const std::vector<std::string>& argv, ProgramLimits limits) {
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/') return Error("Program path is not absolute");
    UniqueFd out_read, out_write, err_read, err_write;
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return Error("Could not start the program");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these three are put back to their default
    // action for the child.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its own pid, which is what
    // lets `kill(-pid_)` reach its descendants in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Error("Could not start the program");
    Child child(pid);
    // While this process held a write end, read would never return 0 and the loop would run to the
    // deadline.
    out_write.reset();
    err_write.reset();

    ProgramOutput output;
    const Clock::time_point deadline = Clock::now() + limits.time;
    UniqueFd* sources[2] = {&out_read, &err_read};
    std::string* sinks[2] = {&output.standard_output, &output.standard_error};
    char buffer[16384];
    while (out_read.valid() || err_read.valid()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            child.kill_group();
            return Error("The program ran out of time");
        }
        pollfd fds[2];
        nfds_t count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (!sources[i]->valid()) continue;
            fds[count] = {sources[i]->get(), POLLIN, 0};
            // Maps a poll slot back to its stream: once standard output has closed, standard error
            // sits in slot 0 and `which[0]` is 1.
            which[count++] = i;
        }
        int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Error("Could not read the program's output");
        }
        for (nfds_t k = 0; k < count; ++k) {
            // A hang-up is read too, since bytes may still be in the pipe; the end shows as a read
            // of 0.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int i = which[k];
            ssize_t n = ::read(sources[i]->get(), buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return Error("Could not read the program's output");
            if (n == 0) {
                sources[i]->reset();
                continue;
            }
            // The inner min keeps the unsigned subtraction from wrapping. With a limit of 100 and
            // 90 bytes held, a read of 30 appends 10, and later reads append nothing.
            std::size_t room = limits.max_output_bytes - std::min(limits.max_output_bytes, sinks[i]->size());
            sinks[i]->append(buffer, std::min(room, static_cast<std::size_t>(n)));
        }
    }
    // Both pipes closed; a child that keeps running without them still has
    // only the time that is left.
    auto status = child.wait_until(deadline);
    if (!status) {
        child.kill_group();
        return Error("The program ran out of time");
    }
    output.exit_status = *status;
    return output;
}

}  // namespace kova_desktop::runtime
