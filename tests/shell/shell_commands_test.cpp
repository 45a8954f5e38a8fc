// The shell's commands through the real gate and dispatcher, without a display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop {
namespace {

// What kova-invoke prints on standard output for `arguments`, with a home of its own.
std::string invoke(const std::vector<std::string>& arguments) {
    // A fresh folder for each call keeps settings and data of one run out of the next. It must
    // outlive the program, so it is held in a variable until the output has been returned.
    testing::TempDir home;
    std::vector<std::string> argv = {KOVA_INVOKE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The data folder is set as well as the home, because a value inherited from the environment
    // would otherwise take precedence over the one derived from HOME.
    return testing::run_program(argv, {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string()})
        .out;
}

TEST(ShellCommands, AnswersWithoutADisplay) {
    // The same state request is refused without a window option and answered for "chat", so the
    // calling window decides.
    struct Case {
        std::vector<std::string> arguments;
        const char* answer;
    } cases[] = {
        {{"open_workspace_search", "{\"query\": \" \\t \"}"}, "{\"error\":\"Enter something to search in Kova\"}\n"},
        {{"utility_window_state"}, "{\"error\":\"Only launcher windows support this action\"}\n"},
        {{"--window", "desktop-settings", "utility_window_action", "{\"input\": {\"action\": \"toggle_maximize\"}}"},
         "{\"error\":\"Only launcher windows support this action\"}\n"},
        {{"--window", "chat", "utility_window_state"}, "{\"ok\":{\"fullscreen\":false,\"maximized\":false,\"zoom\":100}}\n"},
        {{"open_workspace", "[1, 2]"}, "{\"error\":\"There is no window system to open workspace.\"}\n"},
        {{"open_workspace"}, "{\"error\":\"There is no window system to open workspace.\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(invoke(c.arguments), c.answer) << c.arguments[0];
}

TEST(ShellCommands, ConnectAccountTellsTheMainWindow) {
    // The event line comes before the result line, so the order of the two is checked along with
    // their content.
    EXPECT_EQ(invoke({"connect_account"}), "{\"event\":\"desktop-connect\",\"payload\":null}\n{\"ok\":null}\n");
}

}  // namespace
}  // namespace kova_desktop
