/*
 * Starts the helper program in a child process, collects its standard output through a pipe until
 * it ends or the time limit passes, then reaps the child and returns its exit code, raw output and
 * parsed reply. The argument and environment arrays are ready before the fork, so the child makes
 * nothing but system calls before it becomes the helper. It leads a process group of its own,
 * which the time limit kills as a whole.
 */
#include "helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kova_e2e {

HelperRun run_helper(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                     std::chrono::milliseconds limit) {
    std::vector<std::string> argv_text = {AGENT_DESKTOP};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_text;
    for (const auto& [key, value] : environment) env_text.push_back(key + "=" + value);
    // Sanitizer builds read their settings (such as the leak suppressions)
    // from the environment.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name); value && !environment.contains(name))
            env_text.push_back(std::string(name) + "=" + value);
    // These point into the strings above, so neither string vector may change from here until
    // execve.
    std::vector<char*> argv, envp;
    for (auto& word : argv_text) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& word : env_text) envp.push_back(word.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);

    HelperRun run;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        // A timeout still falls through to the waitpid below, so the killed child is reaped too.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
            ::kill(-pid, SIGKILL);
            break;
        }
        char chunk[65536];
        auto n = ::read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        run.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A helper killed by the time limit reports 128 + 9 = 137; one that could not be started
    // reports 127.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.reply = nlohmann::json::parse(run.output, nullptr, false);
    return run;
}

}  // namespace kova_e2e
