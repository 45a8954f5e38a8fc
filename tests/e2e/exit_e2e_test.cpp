// Quit in the real program under Xvfb while something still waits for the
// user: a folder picker that a command waits for closes unanswered, and the
// program ends within a few seconds.

#include <gtest/gtest.h>

#include <thread>

#include "desktop_session.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

class ExitE2E : public SharedDisplayTest {
protected:
    // Sends a command from the launcher without waiting for its answer.
    static void send_unanswered(DesktopSession& session, const std::string& command, const std::string& body) {
        session.eval("launcher", "window.unanswered = 'pending'; fetch('ipc://localhost/" + command +
                                     "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " +
                                     Json(body).dump() + "}).then(async (r) => { window.unanswered = [r.status, await r.text()]; }, "
                                     "(e) => { window.unanswered = ['failed', String(e)]; }); return null;");
    }

    static bool dialog_shown(const std::string& title) {
        return display_->run({"xdotool", "search", "--name", title}) == 0;
    }
};

TEST_F(ExitE2E, QuitWithAFolderPickerOpenEndsTheProgramSoon) {
    struct Case {
        const char* name;
        const char* command;
        const char* body;
        const char* dialog_title;
    };
    const std::vector<Case> cases = {
        {"skills project", "utility_chat_skill_project", R"({"clear":false})", "Choose a project with"},
        {"capture folder", "capture_folder", "{}", "Save Kova captures in"},
    };
    for (const auto& c : cases) {
        TestHome home(std::string("exit-") + c.command);
        DesktopSession session(*display_, home);
        std::string failure;
        ASSERT_TRUE(open_launcher(session, failure)) << c.name << ": " << failure;
        send_unanswered(session, c.command, c.body);
        // A call that a page load overtook (or that came back without a
        // picker) is made again.
        bool picker_open = session.wait_until(
            [&] {
                if (dialog_shown(c.dialog_title)) return true;
                if (session.eval("launcher", "return window.unanswered ?? null") != "pending")
                    send_unanswered(session, c.command, c.body);
                return false;
            },
            30s);
        ASSERT_TRUE(picker_open) << c.name << ": no picker; the call answered "
                                 << session.eval("launcher", "return window.unanswered ?? null").dump();
        session.request({{"op", "quit"}});
        EXPECT_EQ(session.wait_exit(5s), 0) << c.name << ": Quit must end the program while the picker is open";
    }
}

}  // namespace
}  // namespace kova_e2e
