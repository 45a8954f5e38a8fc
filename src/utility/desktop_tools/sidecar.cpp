/*
 * Runs the helper program once per call and turns its output into JSON data or an error sentence.
 * call_sidecar builds the arguments and environment, spawns the child with its output on a pipe,
 * reads to the end of the stream, waits for the exit, and hands text and exit result to
 * read_sidecar_reply. One deadline covers both reading and waiting. From the spawn on, a
 * HelperChild owns the process, so an early return kills and reaps it through the destructor.
 */
#include "utility/desktop_tools/sidecar.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/unique_fd.hpp"
#include "runtime/child_exit.hpp"
#include "json/strict_json.hpp"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace kova_desktop::utility::desktop_tools {
namespace {

using namespace std::chrono_literals;

// The helper's child process: its own process group, killed as a whole and
// reaped whenever the run ends without it having exited.
class HelperChild {
public:
    explicit HelperChild(pid_t pid) : pid_(pid) {}
    ~HelperChild() { kill_and_reap(); }
    HelperChild(const HelperChild&) = delete;
    HelperChild& operator=(const HelperChild&) = delete;

    void kill_and_reap() {
        // A pid_ of -1 means the child was reaped already. Signalling then would be wrong, since
        // the system may have given the number to another process.
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait, so it is repeated; otherwise the killed child would
        // stay behind as a zombie.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    // Waits for the exit until `deadline`; answers the wait status, or
    // nothing when the deadline passed or the wait failed (`failed` set).
    std::optional<int> wait_until(Clock::time_point deadline, const Interruption& interruption, bool& failed,
                                  bool& interrupted) {
        // Three of the four outcomes return with pid_ still set, which leaves the killing and
        // reaping to the destructor. Only an ended child goes on to waitpid for its status.
        switch (runtime::wait_for_child(pid_, deadline, interruption.stop)) {
            case runtime::ChildWait::stopped:
                interrupted = true;
                return std::nullopt;
            case runtime::ChildWait::timed_out:
                return std::nullopt;
            case runtime::ChildWait::failed:
                failed = true;
                return std::nullopt;
            case runtime::ChildWait::ended:
                break;
        }
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (done != pid_) {
            failed = true;
            return std::nullopt;
        }
        pid_ = -1;
        // The helper's own children go with it.
        return status;
    }

private:
    pid_t pid_;
};

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Codes not listed here, including the FAILED that read_sidecar_reply falls back to, get the
// general last sentence.
std::string sidecar_code_sentence(const std::string& code) {
    if (code == "TIMEOUT") return "The app did not report completion in time.";
    if (code == "STALE_REF" || code == "WINDOW_NOT_FOUND" || code == "AMBIGUOUS_TARGET")
        return "The window or control changed. Inspect the selected window again.";
    if (code == "PERM_DENIED") return "Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording.";
    return "The app could not complete this desktop operation.";
}

Result<Json> read_sidecar_reply(std::string_view output, bool exited_successfully) {
    auto parsed = json::parse_strict(output);
    if (!parsed) return Error("The desktop tool returned an invalid response.");
    const Json& reply = *parsed;
    // Success needs both a zero exit and "ok": true. A reply that says ok from a run that failed
    // is treated as an error, and a successful reply without data yields null.
    if (exited_successfully && reply.is_object()) {
        auto ok = reply.find("ok");
        if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
            auto data = reply.find("data");
            return data == reply.end() ? Json(nullptr) : *data;
        }
    }
    // The default stands when the reply names no text code. For example, {"error": {"code":
    // "TIMEOUT"}} gives "The app did not report completion in time. (TIMEOUT)".
    std::string code = "FAILED";
    if (reply.is_object()) {
        auto error = reply.find("error");
        if (error != reply.end() && error->is_object()) {
            auto found = error->find("code");
            if (found != error->end() && found->is_string()) code = found->get<std::string>();
        }
    }
    return Error(sidecar_code_sentence(code) + " (" + code + ")");
}

std::vector<std::string> sidecar_environment(const DesktopSession& session, char** inherited) {
    std::vector<std::string> out;
    for (char** entry = inherited; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // An entry without an equals sign is taken whole as the name, because find then answers
        // npos.
        std::string_view name = text.substr(0, text.find('='));
        // Only the session's own AGENT_DESKTOP_ variables reach the helper.
        if (name.size() >= 14 && starts_with(name, "AGENT_DESKTOP_")) continue;
        out.emplace_back(text);
    }
    const std::string directory = session.directory().string();
    out.push_back("TMPDIR=" + directory);
    out.push_back("AGENT_DESKTOP_HOME=" + directory);
    out.push_back("AGENT_DESKTOP_SESSION=" + session.id());
    out.push_back("AGENT_DESKTOP_MACOS_HELPER_PATH=" + (session.program().parent_path() / kCompanionName).string());
    return out;
}

Result<Json> call_sidecar(const DesktopSession& session, const std::vector<std::string>& arguments,
                          const Interruption& interruption, std::chrono::milliseconds limit) {
    const auto started = Clock::now();
    auto deadline = started + limit;
    bool call_deadline_first = false;
    // The earlier of the two deadlines wins, and the flag remembers which one, so that the timeout
    // message tells a slow helper from a tool call that used up its time.
    if (interruption.call_deadline && *interruption.call_deadline < deadline) {
        deadline = *interruption.call_deadline;
        call_deadline_first = true;
    }
    auto timed_out = [&]() -> Error {
        return Error(call_deadline_first ? kCallTimedOut : "The desktop tool timed out.");
    };

    // argv and envp hold bare pointers into program, arguments and environment. These must stay
    // alive and unchanged until posix_spawn returns, which is why the environment vector is
    // complete before its pointers are taken.
    const std::string program = session.program().string();
    std::vector<std::string> environment = sidecar_environment(session, environ);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, and out of other programs started at
    // the same time by other threads. The dup2 onto descriptor 1 below makes a copy without that
    // flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error("Kova could not start its desktop tool.");
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    // The child starts with no blocked signals and with default handling of these three, whatever
    // the calling thread had set; an ignored signal would otherwise stay ignored across the exec.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its own pid. kill_and_reap
    // depends on this when it signals the negative pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn takes the path as given, without a PATH search, and returns the error number
    // instead of setting errno.
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return Error("Kova could not start its desktop tool.");
    HelperChild child(pid);
    // The parent must drop its write end, or the read below would never see the end of the stream.
    write_end.reset();

    std::string output;
    char chunk[65536];
    while (true) {
        if (interruption.stop && interruption.stop->triggered()) return Error(kStoppedSentence);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return timed_out();
        pollfd p{read_end.get(), POLLIN, 0};
        // Waiting in slices of at most 50 ms lets the loop notice a stop signal while the helper
        // is silent.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Error("Desktop tool output was interrupted.");
        }
        if (ready == 0) continue;
        ssize_t n = ::read(read_end.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Error("Desktop tool output was interrupted.");
        }
        if (n == 0) break;
        // One byte more than the limit may be stored, which is enough to tell too much from
        // exactly full: 4194304 bytes pass, 4194305 fail. Output never passes the limit at this
        // line, so room is at least 1.
        std::size_t room = kMaxReplyBytes + 1 - output.size();
        output.append(chunk, std::min<std::size_t>(static_cast<std::size_t>(n), room));
        if (output.size() > kMaxReplyBytes) return Error("The window is too large to inspect.");
    }
    read_end.reset();

    bool wait_failed = false;
    bool interrupted = false;
    // A closed output does not mean the helper has exited, so the wait goes on under the same
    // deadline.
    auto status = child.wait_until(deadline, interruption, wait_failed, interrupted);
    if (interrupted) return Error(kStoppedSentence);
    if (wait_failed) return Error("Desktop tool process was interrupted.");
    if (!status) return timed_out();
    // Death by a signal is not a success, even if a complete reply was written before it.
    const bool success = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    return read_sidecar_reply(output, success);
}

}  // namespace kova_desktop::utility::desktop_tools
