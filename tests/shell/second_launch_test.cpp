// What a later launch's arguments do in the running instance: mail links go
// straight to the workspace's mail page; anything else brings the
// application forward through the start decision.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "mail_host/mail_host.hpp"
#include "main/presentation.hpp"
#include "main/startup.hpp"
#include "main/window_events.hpp"
#include "main/workspace_startup.hpp"
#include "support/null_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "utility/utility_state.hpp"
#include "utility/welcome/welcome_tour.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;

// The main window exists, hidden; every window that is shown is recorded.
class RecordingWindows final : public WindowShell {
public:
    bool exists(std::string_view label) const override { return label == "main" || created.count(std::string(label)); }
    bool is_visible(std::string_view) const override { return false; }
    Status show(std::string_view label) override {
        shown.emplace_back(label);
        return {};
    }
    Status hide(std::string_view) override { return {}; }
    Status focus(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
    Status create(const WindowSpec& spec) override {
        created[spec.label] = spec.url;
        return {};
    }
    Result<std::string> current_url(std::string_view label) const override {
        auto found = created.find(std::string(label));
        if (found == created.end()) return Error("not open");
        return found->second;
    }
    Status navigate(std::string_view label, std::string_view url) override {
        created[std::string(label)] = url;
        return {};
    }
    std::map<std::string, std::string> created;
    std::vector<std::string> shown;
};

TEST(SecondLaunch, MailLinksOpenTheMailPageWithoutTheStartDecision) {
    auto compose = [](const char* link) { return Json{{"type", "compose"}, {"mailto", link}}; };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<Json> mail;
        std::vector<std::string> shown;
    } cases[] = {
        // A new workspace window stays hidden until its page answers; one
        // that is already there comes up at once.
        {"one link, scheme in capitals", {"MAILTO:a@example.com"}, {compose("mailto:a@example.com")}, {}},
        {"links among other arguments, in order",
         {"mailto:a@example.com", "--flag", "mailto:b@example.com"},
         {compose("mailto:a@example.com"), compose("mailto:b@example.com")},
         {"workspace"}},
        {"no mail link", {"--flag", "https://example.com"}, {}, {"main"}},
        {"no arguments", {}, {}, {"main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        runtime::Runtime runtime;
        testing::NullEvents events;
        RecordingWindows windows;
        App app(runtime, AppPaths{dir.path() / "data", dir.path() / "config"}, events, windows,
                testing::test_platform());
        register_early_states(app);
        app.states().emplace<WorkspaceStartup>();
        ASSERT_TRUE(setup_headless(app).ok());
        app.state<SetupComplete>()->set();
        // A new user: the start decision presents the main window with the
        // welcome tour.
        {
            auto db = app.state<utility::UtilityState>()->store.lock();
            ASSERT_TRUE(utility::set_welcome_tour_step(**db, 0).ok());
        }

        handle_second_launch(app, c.arguments);

        EXPECT_EQ(app.state<mail_host::MailCommandQueue>()->take(), c.mail);
        EXPECT_EQ(windows.shown, c.shown);
        // The start decision's background work ends before the application.
        runtime.shut_down();
    }
}

}  // namespace
}  // namespace kova_desktop
