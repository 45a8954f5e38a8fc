// The shell's commands through the real gate and dispatcher, without a display.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/test_app.hpp"

namespace kova_desktop {
namespace {

std::string invoke(const std::string& arguments) {
    testing::TempDir home;
    std::string command = "HOME='" + home.path().string() + "' XDG_DATA_HOME='" + (home.path() / "data").string() +
                          "' '" KOVA_INVOKE "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

TEST(ShellCommands, AnswersWithoutADisplay) {
    struct Case {
        const char* arguments;
        const char* answer;
    } cases[] = {
        {"open_workspace_search '{\"query\": \" \\t \"}'", "{\"error\":\"Enter something to search in Kova\"}\n"},
        {"utility_window_state", "{\"error\":\"Only launcher windows support this action\"}\n"},
        {"--window desktop-settings utility_window_action '{\"input\": {\"action\": \"toggle_maximize\"}}'",
         "{\"error\":\"Only launcher windows support this action\"}\n"},
        {"--window chat utility_window_state", "{\"ok\":{\"fullscreen\":false,\"maximized\":false,\"zoom\":100}}\n"},
        {"open_workspace '[1, 2]'", "{\"error\":\"There is no window system to open workspace.\"}\n"},
        {"open_workspace", "{\"error\":\"There is no window system to open workspace.\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(invoke(c.arguments), c.answer) << c.arguments;
}

TEST(ShellCommands, ConnectAccountTellsTheMainWindow) {
    EXPECT_EQ(invoke("connect_account"), "{\"event\":\"desktop-connect\",\"payload\":null}\n{\"ok\":null}\n");
}

}  // namespace
}  // namespace kova_desktop
