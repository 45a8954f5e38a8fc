/*
 * Runs a program to its end while feeding its input and collecting its output and error text. The
 * run builds three pipes, starts the program as leader of a process group of its own, closes the
 * child's pipe ends here, then moves all data in one poll loop on the calling thread. The loop
 * ends when the program is done, a stop is triggered or the time limit passes. After that the
 * group is killed first and the leader reaped second, and the wait status becomes the result.
 * Pipes, spawn settings, signal mask and child each sit in an object that cleans up on early
 * returns too.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/unique_fd.hpp"
#include "native/child_processes.hpp"

extern char** environ;

namespace kova_desktop::native {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // pipe2 sets close-on-exec as it creates the ends, so a program started by another thread at
    // the same moment cannot inherit them and hold a pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error("Could not start the program: " + std::string(std::strerror(errno)));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Writing to a program that has closed its input raises SIGPIPE; this
// thread keeps it blocked for the run and takes any that is pending, so
// the write fails with EPIPE instead of ending the application.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlocked() {
        const timespec none{};
        // The zero timeout makes this a check without waiting: it returns the signal number while
        // a SIGPIPE is pending and -1 once none is. It must come before the mask is restored,
        // since unblocking would deliver the pending signal.
        while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
};

// The started program: its group is killed and the leader reaped when the
// run ends for any reason.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        // reap() sets pid_ to -1, so after a normal run nothing happens here. Without the test,
        // kill_group() would negate -1 and signal process 1.
        if (pid_ > 0) {
            kill_group();
            (void)reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether the leader has ended, without reaping it: while it is a
    // zombie its process-group id cannot be taken by another process.
    bool ended() {
        siginfo_t info{};
        // With WNOHANG a program still running gives success and leaves si_pid at 0, hence the
        // zeroed info. A failure other than EINTR counts as ended, so the loop does not wait for a
        // child that cannot be waited for.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR;
        return info.si_pid == pid_;
    }
    // The negative id addresses the whole group. Its id equals the leader's pid because the spawn
    // attributes ask for group 0.
    void kill_group() { ::kill(-pid_, SIGKILL); }
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

class PosixChildProcesses final : public ChildProcesses {
public:
    Result<ProcessRun> run(const ProcessRequest& request) override {
        // posix_spawn does no PATH search, so a relative path would depend on this process's
        // current folder.
        if (!request.program.is_absolute()) return Error("Could not start the program: its path is not absolute.");
        SigpipeBlocked no_sigpipe;
        auto input = KOVA_TRY(make_pipe());
        auto output = KOVA_TRY(make_pipe());
        auto errors = KOVA_TRY(make_pipe());

        SpawnSetup setup;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        // The child starts with default signal handling and nothing blocked.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&setup.attributes, &all);
        // The child would otherwise inherit this thread's mask, in which SIGPIPE is blocked at
        // this point.
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        // posix_spawn ignores the group, default signals and mask set above unless their flags are
        // given here.
        posix_spawnattr_setflags(&setup.attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // The copies made by dup2 lose close-on-exec while the originals keep it, so the program
        // gets these pipes only as descriptors 0, 1 and 2.
        posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, errors.write.get(), STDERR_FILENO);

        std::vector<std::string> argv_text;
        argv_text.push_back(request.program.string());
        argv_text.insert(argv_text.end(), request.arguments.begin(), request.arguments.end());
        // The pointers are taken once argv_text is complete; adding strings later could move them
        // and leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& item : argv_text) argv.push_back(item.data());
        argv.push_back(nullptr);
        // An absent environment means this process's own is passed on; a present but empty list
        // starts the program with no variables at all.
        std::vector<std::string> env_text = request.environment.value_or(std::vector<std::string>{});
        std::vector<char*> envp;
        for (auto& item : env_text) envp.push_back(item.data());
        envp.push_back(nullptr);

        pid_t pid = -1;
        int spawned = ::posix_spawn(&pid, argv_text.front().c_str(), &setup.actions, &setup.attributes, argv.data(),
                                    request.environment ? envp.data() : environ);
        // posix_spawn returns the error number instead of setting errno.
        if (spawned != 0) return Error("Could not start the program: " + std::string(std::strerror(spawned)));
        Child child(pid);
        // While this process kept the write ends, the readers would never see end of file; while
        // it kept the input's read end, writing to a program that closed its input would not fail.
        input.read.reset();
        output.write.reset();
        errors.write.reset();
        // With no input the program sees end of file at once. Otherwise the pipe must not block: a
        // large input could fill it while the program itself waits for its output to be read.
        if (request.input.empty()) input.write.reset();
        else ::fcntl(input.write.get(), F_SETFL, O_NONBLOCK);

        ProcessRun run;
        const auto deadline = Clock::now() + request.time_limit;
        std::size_t written = 0;
        // Index i means the same stream in both arrays.
        std::array<std::string*, 2> kept{&run.output, &run.error_output};
        std::array<UniqueFd*, 2> readers{&output.read, &errors.read};
        std::optional<ProcessEnding> forced;

        while (!forced) {
            if (request.stop && request.stop->triggered()) {
                forced = ProcessEnding::stopped;
                break;
            }
            auto now = Clock::now();
            if (now >= deadline) {
                forced = ProcessEnding::timed_out;
                break;
            }
            bool reading = output.read || errors.read;
            // A program that has ended may have left a descendant holding
            // its output open: what is there is read, then the run ends.
            bool leader_done = child.ended();
            // Closed outputs alone do not end the run: a program may close them and work on, so
            // its exit is still awaited.
            if (!reading && leader_done) break;

            std::vector<pollfd> watched;
            for (auto* reader : readers)
                if (*reader) watched.push_back({reader->get(), POLLIN, 0});
            if (input.write) watched.push_back({input.write.get(), POLLOUT, 0});
            // With 2000 ms left, poll waits up to 50 ms while an output is open, 5 ms once both
            // are closed, and not at all once the leader has ended.
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            // With nothing left to read, the exit is polled for; a stop
            // signal is looked at at least this often.
            int wait_ms = leader_done ? 0 : static_cast<int>(std::clamp<std::int64_t>(remaining.count(), 0, reading ? 50 : 5));
            int ready = ::poll(watched.data(), watched.size(), wait_ms);
            if (ready < 0 && errno != EINTR) break;
            // The leader was seen to have ended before the poll, so whatever it wrote is already
            // in the pipes; nothing ready now means it has been read.
            if (ready == 0 && leader_done) break;
            if (ready <= 0) continue;

            for (const auto& entry : watched) {
                // Hang-ups and errors are reported unasked; the read or write below then turns
                // them into a closed end.
                if (entry.revents == 0) continue;
                if (input.write && entry.fd == input.write.get()) {
                    // A write may take only part: if 65536 of 100000 bytes fit, the next one
                    // starts at offset 65536.
                    ssize_t n = ::write(entry.fd, request.input.data() + written, request.input.size() - written);
                    if (n > 0) written += static_cast<std::size_t>(n);
                    if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size())
                        input.write.reset();
                    continue;
                }
                for (std::size_t i = 0; i < readers.size(); ++i) {
                    if (!*readers[i] || entry.fd != readers[i]->get()) continue;
                    char buffer[16384];
                    ssize_t n = ::read(entry.fd, buffer, sizeof buffer);
                    if (n > 0) {
                        // The limit holds for each stream separately. With a limit of 20000 and
                        // 16384 kept, a read of 16384 bytes adds 3616 and marks the output as cut.
                        // Reading goes on past the limit so that the program does not stall on a
                        // full pipe.
                        std::size_t room = request.output_limit - std::min(request.output_limit, kept[i]->size());
                        std::size_t take = std::min(room, static_cast<std::size_t>(n));
                        kept[i]->append(buffer, take);
                        if (take < static_cast<std::size_t>(n)) run.output_cut = true;
                    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                        readers[i]->reset();
                    }
                }
            }
        }

        // The leader has ended or is to be killed: its group goes with it.
        child.kill_group();
        int status = child.reap();
        // A forced ending takes precedence, as the status may only show the SIGKILL sent above. A
        // leader that had already ended keeps its own status.
        if (forced) {
            run.ending = *forced;
        } else if (WIFEXITED(status)) {
            run.ending = ProcessEnding::exited;
            run.exit_code = WEXITSTATUS(status);
        } else {
            run.ending = ProcessEnding::signalled;
        }
        return run;
    }
};

}  // namespace

std::unique_ptr<ChildProcesses> make_posix_child_processes() { return std::make_unique<PosixChildProcesses>(); }

}  // namespace kova_desktop::native
