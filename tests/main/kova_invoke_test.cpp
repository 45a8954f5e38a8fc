// The headless runner's contract, which later tests rely on: one JSON line
// per event or channel message, the answer last, exit 0/1/2.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/test_app.hpp"

namespace kova_desktop {
namespace {

struct InvokeRun {
    std::string out;
    int status;
};

InvokeRun invoke(const std::string& arguments) {
    testing::TempDir home;
    std::string command = "HOME='" + home.path().string() + "' XDG_DATA_HOME='" + (home.path() / "data").string() +
                          "' '" KOVA_INVOKE "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    InvokeRun run{"", -1};
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(KovaInvoke, RefusalsAndUnknownNames) {
    InvokeRun editor = invoke("--window screenshot-7 utility_update_settings '{}'");
    EXPECT_EQ(editor.out, "{\"error\":\"Unavailable in the screenshot editor.\"}\n");
    EXPECT_EQ(editor.status, 1);

    InvokeRun unknown = invoke("no_such_command");
    EXPECT_EQ(unknown.out, "{\"error\":\"Command no_such_command not found\"}\n");
    EXPECT_EQ(unknown.status, 1);
}

TEST(KovaInvoke, UsageFaultsExitTwo) {
    for (const char* arguments : {"", "--window", "reveal_download '{bad'", "a b c", "-- reveal_download"}) {
        InvokeRun run = invoke(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
}

TEST(KovaInvoke, ChainedCallsAnswerInOrderAndExitWithTheLast) {
    InvokeRun run = invoke("no_such_command -- --window screenshot-1 capture_status_x -- utility_settings");
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "{\"error\":\"Command no_such_command not found\"}");
    std::size_t second = run.out.find('\n') + 1;
    EXPECT_EQ(run.out.substr(second, run.out.find('\n', second) - second),
              "{\"error\":\"Unavailable in the screenshot editor.\"}");
    // The exit status follows the last call's answer, whichever it is.
    std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    if (last.rfind("{\"ok\":", 0) == 0) {
        EXPECT_EQ(run.status, 0);
    } else {
        EXPECT_EQ(last.rfind("{\"error\":", 0), 0u) << last;
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
}  // namespace kova_desktop
