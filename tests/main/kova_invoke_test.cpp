// The headless runner's contract, which later tests rely on: one JSON line
// per event or channel message, the answer last, exit 0/1/2.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop {
namespace {

using testing::ProgramRun;
using testing::run_program;

// Runs the real runner with its own HOME and data folder.
ProgramRun run_invoke(const std::vector<std::string>& arguments) {
    testing::TempDir home;
    std::vector<std::string> argv = {KOVA_INVOKE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv, {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string()});
}

TEST(KovaInvoke, RefusalsAndUnknownNames) {
    ProgramRun editor = run_invoke({"--window", "screenshot-7", "utility_update_settings", "{}"});
    EXPECT_EQ(editor.out, "{\"error\":\"Unavailable in the screenshot editor.\"}\n");
    EXPECT_EQ(editor.status, 1);

    ProgramRun unknown = run_invoke({"no_such_command"});
    EXPECT_EQ(unknown.out, "{\"error\":\"Command no_such_command not found\"}\n");
    EXPECT_EQ(unknown.status, 1);
}

TEST(KovaInvoke, UsageFaultsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--window"}, {"reveal_download", "{bad"}, {"a", "b", "c"}, {"--", "reveal_download"}};
    for (const auto& arguments : cases) {
        ProgramRun run = run_invoke(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.out, "") << ::testing::PrintToString(arguments);
    }
}

TEST(KovaInvoke, ChainedCallsAnswerInOrderAndExitWithTheLast) {
    ProgramRun run = run_invoke({"no_such_command", "--", "--window", "screenshot-1", "capture_status_x", "--", "utility_settings"});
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

// Records in array form reach the body, which reads them as typed values: a
// missing entry is the store's sentence, and the store stays usable after
// a list in array form.
TEST(KovaInvoke, ArrayFormRecordsReachTheBody) {
    ProgramRun run = run_invoke({"utility_clipboard_get", R"({"input":["id-1"]})", "--", "utility_clipboard_list",
                                 R"({"input":["","all",5]})", "--", "utility_clipboard_list",
                                 R"({"input":{"query":"","kind":"all","limit":5}})"});
    EXPECT_EQ(run.out, "{\"error\":\"Clipboard entry unavailable\"}\n{\"ok\":[]}\n{\"ok\":[]}\n");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kova_desktop
