/*
 * Runs a child process with pipes on its standard streams and waits for it to end. The argument
 * and environment arrays are built before the fork, so the child only redirects its streams and
 * calls execve. The parent writes the input, closes that pipe, reads both outputs through poll
 * until they end, and last collects the exit status.
 */
#include "support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kova_desktop::testing {

ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                       std::optional<std::string> input) {
    ProgramRun run;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec drops the child's copies of the pipe ends, while the dup2 copies stay open; a
    // child keeping in_pipe[1] would never see the end of its input.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& extra : extra_env) {
            // The name is compared together with its '=': for HOME=/x that is five characters, so
            // it replaces HOME but not HOMEDIR.
            auto eq = extra.find('=');
            if (entry.compare(0, eq + 1, extra, 0, eq + 1) == 0) replaced = true;
        }
        if (!replaced) env_store.push_back(entry);
    }
    for (const auto& extra : extra_env) env_store.push_back(extra);
    std::vector<char*> envp, args;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_store = argv;
    for (auto& a : argv_store) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    // The parent's write ends must go too, or the reads below would never see the end of the
    // output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (input) {
        std::size_t done = 0;
        while (done < input->size()) {
            ssize_t n = write(in_pipe[1], input->data() + done, input->size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    close(in_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buffer[4096];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the finished stream is left out while the
                // other goes on.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace kova_desktop::testing
