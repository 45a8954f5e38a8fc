// What a later launch's arguments do in the running instance: mail links go
// straight to the workspace's mail page; anything else brings the
// application forward through the start decision.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "main/neighbours.hpp"
#include "main/presentation.hpp"
#include "main/window_events.hpp"
#include "main/workspace_startup.hpp"
#include "support/null_events.hpp"
#include "support/test_platform.hpp"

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

// A new user: the start decision would present the main window with the
// welcome tour.
class RecordingNeighbours final : public ShellNeighbours {
public:
    bool welcome_tour_pending(App&) override { return true; }
    void post_mail_host_message(App&, const Json& message) override { mail.push_back(message); }
    std::vector<Json> mail;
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
        runtime::Runtime runtime;
        testing::NullEvents events;
        RecordingWindows windows;
        App app(runtime, AppPaths{}, events, windows, testing::test_platform());
        auto recorded = std::make_shared<RecordingNeighbours>();
        app.states().emplace<ShellNeighboursSlot>().install(recorded);
        app.states().emplace<WorkspaceStartup>();
        app.states().emplace<SetupComplete>().set();

        handle_second_launch(app, c.arguments);

        EXPECT_EQ(recorded->mail, c.mail);
        EXPECT_EQ(windows.shown, c.shown);
    }
}

}  // namespace
}  // namespace kova_desktop
