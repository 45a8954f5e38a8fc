// The program runner with real programs: what comes back from a program
// that ends, one that outlives its limit or a stop, one that writes more
// than is kept, and one that leaves a descendant behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "native/child_processes.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::native {
namespace {

using namespace std::chrono_literals;

ProcessRequest request_for(std::filesystem::path program, std::vector<std::string> arguments = {}) {
    ProcessRequest request;
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    return request;
}

// The test's own scripts go through sh; the runner never adds a shell.
ProcessRequest shell_script(std::string script) { return request_for("/bin/sh", {"-c", std::move(script)}); }

// A killed descendant may stay a zombie until its new parent reaps it; it
// counts as ended. The kill is given a moment to land.
bool process_alive(pid_t pid) {
    // One hundred looks 20 ms apart give a process about two seconds to disappear before it counts
    // as alive.
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        // The state letter follows the program name in brackets: in "812 (sleep) Z 1" the match is
        // at the closing bracket, and two places on is the Z.
        auto state = line.find(") ");
        if (state != std::string::npos && line[state + 2] == 'Z') return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(ChildProcesses, OutputsStatusAndInputOfAProgramThatEnds) {
    auto runner = make_posix_child_processes();
    // The last case's input is 1 MiB, far more than a pipe holds by default, and echo exits
    // without reading it. The runner has to get past the broken pipe and still report the output
    // and exit code 0.
    struct Case {
        const char* script;
        std::string input;
        int exit_code;
        std::string output;
        std::string error_output;
    } cases[] = {
        {"printf 'out'; printf 'err' >&2", "", 0, "out", "err"},
        {"exit 3", "", 3, "", ""},
        {"tr a-z A-Z", "piped text", 0, "PIPED TEXT", ""},
        // A program that never reads its input still ends normally.
        {"echo done", std::string(1 << 20, 'x'), 0, "done\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto request = shell_script(c.script);
        request.input = c.input;
        auto run = runner->run(request);
        ASSERT_TRUE(run.ok()) << run.error().message;
        EXPECT_EQ(run->ending, ProcessEnding::exited);
        EXPECT_EQ(run->exit_code, c.exit_code);
        EXPECT_EQ(run->output, c.output);
        EXPECT_EQ(run->error_output, c.error_output);
        EXPECT_FALSE(run->output_cut);
    }
}

TEST(ChildProcesses, ArgumentsAreNeverInterpretedByAShell) {
    auto runner = make_posix_child_processes();
    // Through a shell, $HOME would expand, the semicolon would start a second command and the
    // backticks would run id. Echo printing the text unchanged shows that each argument arrived as
    // it was given.
    auto run = runner->run(request_for("/bin/echo", {"$HOME; rm -rf x", "`id`"}));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->output, "$HOME; rm -rf x `id`\n");
}

TEST(ChildProcesses, TheEnvironmentIsTheRequestsWhenGiven) {
    auto runner = make_posix_child_processes();
    auto request = shell_script("printf '%s|%s' \"$ONLY\" \"$HOME\"");
    // The given list replaces the inherited environment instead of adding to it, so HOME expands
    // to nothing and the output ends right after the bar.
    request.environment = std::vector<std::string>{"ONLY=this"};
    auto run = runner->run(request);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->output, "this|");
}

TEST(ChildProcesses, ProgramsThatCannotStartAreErrors) {
    auto runner = make_posix_child_processes();
    testing::TempDir dir;
    auto not_executable = dir.path() / "plain.txt";
    std::ofstream(not_executable) << "text";
    // A bare name, which fails although a shell would find it on PATH; a path with no file behind
    // it; and a file without execute permission.
    for (const std::filesystem::path& program : {std::filesystem::path("sh"), dir.path() / "missing", not_executable}) {
        SCOPED_TRACE(program.string());
        auto run = runner->run(request_for(program));
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.error().message.rfind("Could not start the program", 0), 0u);
    }
}

TEST(ChildProcesses, OutputBeyondTheLimitIsDroppedWithoutBlockingTheProgram) {
    auto runner = make_posix_child_processes();
    // 300000 bytes overfill a default pipe, so head can finish only if the runner goes on reading
    // after the 1000 bytes it keeps. The 10 bytes on the error stream come back whole: the full
    // output does not use up their room.
    auto request = shell_script("head -c 300000 /dev/zero; head -c 10 /dev/zero >&2; exit 0");
    request.output_limit = 1000;
    auto run = runner->run(request);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->ending, ProcessEnding::exited);
    EXPECT_EQ(run->output.size(), 1000u);
    EXPECT_EQ(run->error_output.size(), 10u);
    EXPECT_TRUE(run->output_cut);
}

// The script prints the pid of a background sleeper that stays in its group.
pid_t first_line_pid(const std::string& output) { return static_cast<pid_t>(std::stol(output.substr(0, output.find('\n')))); }

TEST(ChildProcesses, TimeLimitAndStopKillTheWholeGroup) {
    auto runner = make_posix_child_processes();
    // The shell prints the first sleeper's pid, then waits in a second sleep. Killing the shell
    // alone would leave the first one running, which the pid check would notice.
    const std::string script = "sleep 60 & echo $!; sleep 60";
    {
        auto request = shell_script(script);
        // Leaves the echo time to come through: first_line_pid throws when the output holds no
        // number.
        request.time_limit = 300ms;
        auto run = runner->run(request);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run->ending, ProcessEnding::timed_out);
        EXPECT_FALSE(process_alive(first_line_pid(run->output)));
    }
    {
        runtime::StopSignal stop;
        auto request = shell_script(script);
        request.stop = &stop;
        std::thread stopper([&] {
            std::this_thread::sleep_for(200ms);
            stop.trigger();
        });
        auto started = std::chrono::steady_clock::now();
        auto run = runner->run(request);
        // Joined before an ASSERT can return from the test, since destroying a thread that is
        // still joinable terminates the process.
        stopper.join();
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run->ending, ProcessEnding::stopped);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_FALSE(process_alive(first_line_pid(run->output)));
    }
}

TEST(ChildProcesses, ADescendantHoldingTheOutputDoesNotHoldTheRun) {
    auto runner = make_posix_child_processes();
    // The shell exits at once, but the background sleep inherits its output pipe, so waiting for
    // end of file would last until the 20 s limit. Ending within 10 s with code 4 shows that the
    // shell's own exit decides, and the sleeper is killed all the same.
    auto request = shell_script("sleep 60 & echo $!; exit 4");
    request.time_limit = 20s;
    auto started = std::chrono::steady_clock::now();
    auto run = runner->run(request);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->ending, ProcessEnding::exited);
    EXPECT_EQ(run->exit_code, 4);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(process_alive(first_line_pid(run->output)));
}

TEST(ChildProcesses, ASignalFromElsewhereIsReportedAsSuch) {
    auto runner = make_posix_child_processes();
    // $$ is the shell's own pid. The request sets neither a time limit nor a stop, so the ending
    // must be told apart from the runner's own kills.
    auto run = runner->run(shell_script("kill -TERM $$"));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->ending, ProcessEnding::signalled);
}

}  // namespace
}  // namespace kova_desktop::native
