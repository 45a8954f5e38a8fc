// The application catalogue, opening from the launcher, usage counts and the
// built-in tools' figures.

#include <gtest/gtest.h>

#include "fakes/applications/fake_application_index.hpp"
#include "support/test_app.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/apps/catalogue.hpp"
#include "utility/utility_state.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using testing::error_text;

// Exercises the launcher's catalogue against a fake application index that this function fetches
// from the test app. The first tests call the alias, sorting and validation functions directly.
// The Catalogue fixture then fills the index, scans it into the catalogue and reads the result
// back through the launcher_apps command, while launcher_open starts entries and records their
// use. Learned queries live in the store and appear in the answers for both applications and
// built-in tools.
testing::FakeApplicationIndex& index_of(testing::TestApp& t) {
    return dynamic_cast<testing::FakeApplicationIndex&>(*t.app().platform().applications);
}

native::InstalledApplication installed(std::string path, std::string id, std::string name,
                                       std::optional<std::string> generic = std::nullopt) {
    return {std::move(path), std::move(id), std::move(name), std::move(generic)};
}

TEST(LauncherApps, AliasesComeFromFileNameNamesAndDesktopId) {
    struct Case {
        native::InstalledApplication app;
        std::vector<std::string> aliases;
        std::optional<std::string> bundle_id;
    };
    // Aliases are gathered from the file name, both names and the desktop id, with the ".desktop"
    // ending removed, then merged and sorted by bytes. Calculator's four sources thus give two
    // aliases, and "Vim" sorts before "vim". For Kate the file name and the desktop id differ:
    // both become aliases, but bundle_id follows the desktop id.
    const std::vector<Case> cases = {
        {installed("/usr/share/applications/org.gnome.Calculator.desktop", "org.gnome.Calculator.desktop", "Calculator",
                   "Calculator"),
         {"Calculator", "org.gnome.Calculator"},
         "org.gnome.Calculator"},
        {installed("/opt/apps/vim.desktop", "vim.desktop", "Vim", "Text Editor"), {"Text Editor", "Vim", "vim"}, "vim"},
        {installed("/x/applications/kde4/kate.desktop", "kde4-kate.desktop", "Kate"),
         {"Kate", "kate", "kde4-kate"},
         "kde4-kate"},
    };
    for (const auto& c : cases) {
        LauncherApp app = launcher_app(c.app);
        EXPECT_EQ(app.aliases, c.aliases) << c.app.path;
        EXPECT_EQ(app.bundle_id, c.bundle_id);
        // The path serves as the identifier, so two entries with the same desktop id would still
        // be distinct.
        EXPECT_EQ(app.id, c.app.path);
        EXPECT_EQ(app.path, c.app.path);
        EXPECT_EQ(app.uses, 0);
        EXPECT_FALSE(app.icon);
    }
}

TEST(LauncherApps, SortedByLowerCasedNameStably) {
    std::vector<LauncherApp> apps;
    for (const char* name : {"zed", "Émile", "alpha", "Alpha", "Ab", "éclair", "ALPHA beta", "a"}) {
        LauncherApp app;
        app.name = name;
        app.path = std::string("/") + name + std::to_string(apps.size());
        apps.push_back(app);
    }
    sort_by_name(apps);
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    // "alpha" and "Alpha" compare equal and keep their input order. Accented letters are
    // lower-cased as well but compare by bytes, which puts them after "zed"; without that
    // lower-casing "Émile" would come before "éclair".
    EXPECT_EQ(names, (std::vector<std::string>{"a", "Ab", "alpha", "Alpha", "ALPHA beta", "zed", "éclair", "Émile"}));
}

TEST(LauncherApps, AliasRules) {
    const std::string refused = "Launcher aliases must contain 2–64 characters without control characters";
    struct Case {
        std::string alias;
        std::string answer;  // the normalised alias, or the error
    };
    // Trimming happens before counting, so " a " is one character and too short, while 64 is still
    // allowed. U+0085 is a control character and refused; U+00A0 is a no-break space and kept. The
    // literal after \x7f is split because the following "b" would otherwise be read as another hex
    // digit.
    const std::vector<Case> cases = {
        {"  Chrome ", "chrome"}, {"ÉTÉ", "été"},          {"ab", "ab"},        {"a", refused},
        {" a ", refused},        {std::string(64, 'x'), std::string(64, 'x')}, {std::string(65, 'x'), refused},
        {"a\tb", refused},       {"a\x7f" "b", refused},  {"a\u0085b", refused}, {"a\u00a0b", "a\u00a0b"},
    };
    for (const auto& c : cases) {
        auto normalised = validate_launcher_alias(c.alias);
        EXPECT_EQ(normalised ? *normalised : normalised.error().message, c.answer) << c.alias;
    }
}

// Fixture with three applications listed out of name order. The catalogue stays empty until a test
// calls scan(), so a test that needs entries must do that first.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok());
        index_of(t).set_applications({
            installed("/apps/b.desktop", "b.desktop", "beta"),
            installed("/apps/a.desktop", "org.example.Alpha.desktop", "Alpha"),
            installed("/apps/c.desktop", "c.desktop", "Gamma"),
        });
        // Only this application has an icon; the other two stand for the missing-icon case.
        index_of(t).set_icon("/apps/a.desktop", "PNG-A");
    }
    ApplicationCatalogue& catalogue() { return *t.app().state<ApplicationCatalogue>(); }
    Json apps() {
        auto answer = t.call("launcher_apps");
        EXPECT_TRUE(answer.ok()) << error_text(answer);
        return Json::parse(answer.json_text());
    }
    // The new list is built while the previous catalogue is still in place, and only then replaces
    // it.
    void scan() { replace_catalogue(catalogue(), scan_applications(catalogue(), t.events())); }

    testing::TestApp t;
};

TEST_F(Catalogue, EmptyBeforeTheFirstScanThenSortedWithIcons) {
    EXPECT_EQ(apps(), Json::array());
    scan();
    Json list = apps();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "Alpha");
    EXPECT_EQ(list[1]["name"], "beta");
    EXPECT_EQ(list[2]["name"], "Gamma");
    // The icon travels as a data URL holding the base64 form of the bytes given to set_icon.
    EXPECT_EQ(list[0]["icon"], "data:image/png;base64,UE5HLUE=");
    EXPECT_EQ(list[1]["icon"], nullptr);
    EXPECT_EQ(list[0]["bundleId"], "org.example.Alpha");
    // Position 1 is right after the opening bracket. Searching the raw text pins the order of the
    // keys, which the parsed JSON cannot show.
    EXPECT_EQ(t.call("launcher_apps").json_text().find(R"({"id":"/apps/a.desktop","name":"Alpha","bundleId")"), 1u);
    EXPECT_EQ(list[0]["uses"], 0);
    EXPECT_EQ(list[0]["lastUsedAt"], 0);
    // The first scan published the icon-less list before drawing icons.
    EXPECT_EQ(t.events().named("utility-apps-changed").size(), 1u);
}

TEST_F(Catalogue, IconsAreDrawnOncePerPathAndRetriedWhenMissing) {
    scan();
    scan();
    scan();
    EXPECT_EQ(index_of(t).icon_requests("/apps/a.desktop"), 1);
    // A missing icon is not remembered as missing: three scans ask for it three times, whereas the
    // icon found above is asked for once.
    EXPECT_EQ(index_of(t).icon_requests("/apps/b.desktop"), 3);
    // Only the first scan, which starts from an empty catalogue, publishes a list; the two repeats
    // add no event.
    EXPECT_EQ(t.events().named("utility-apps-changed").size(), 1u);
}

TEST_F(Catalogue, OpeningCountsOnlyLaunchesOfCatalogueEntries) {
    scan();
    EXPECT_EQ(error_text(t.call("launcher_open", R"({"input":{"path":"/usr/bin/xterm"}})")),
              "Application is no longer indexed");
    // Paths are compared as exact text, so a trailing slash is enough to miss the entry.
    EXPECT_EQ(error_text(t.call("launcher_open", R"({"input":{"path":"/apps/a.desktop/"}})")),
              "Application is no longer indexed");
    // The alias is validated before anything is launched: the path is valid here, yet the launched
    // list checked below stays empty.
    EXPECT_EQ(error_text(t.call("launcher_open", R"({"input":{"path":"/apps/a.desktop","alias":"x"}})")),
              "Launcher aliases must contain 2–64 characters without control characters");
    index_of(t).refuse(true);
    EXPECT_EQ(error_text(t.call("launcher_open", R"({"input":{"path":"/apps/a.desktop"}})")),
              "Application could not be opened");
    EXPECT_TRUE(index_of(t).launched().empty());
    // Use is counted after a successful launch, so the refused one leaves the figure at zero.
    EXPECT_EQ(apps()[0]["uses"], 0);

    index_of(t).refuse(false);
    // The scan has already published an event, so the launches are measured against this count.
    std::size_t events_before = t.events().named("utility-apps-changed").size();
    ASSERT_TRUE(t.call("launcher_open", R"({"input":{"path":"/apps/a.desktop"}})").ok());
    EXPECT_TRUE(t.events().named("utility-learning-changed").empty());
    std::int64_t first = apps()[0]["lastUsedAt"];
    // " Al " trims to two characters and passes where "x" did not.
    ASSERT_TRUE(t.call("launcher_open", R"({"input":{"path":"/apps/a.desktop","alias":" Al "}})").ok());
    Json alpha = apps()[0];
    EXPECT_EQ(alpha["uses"], 2);
    // Both launches can fall within the same clock reading, so equal times are accepted.
    EXPECT_GE(alpha["lastUsedAt"].get<std::int64_t>(), first);
    EXPECT_GT(first, 0);
    EXPECT_EQ(index_of(t).launched(), (std::vector<std::string>{"/apps/a.desktop", "/apps/a.desktop"}));
    EXPECT_EQ(t.events().named("utility-apps-changed").size(), events_before + 2);
    // Only the launch under a typed query may have taught the launcher something.
    EXPECT_EQ(t.events().named("utility-learning-changed").size(), 1u);
}

TEST_F(Catalogue, LearnedAliasesAreTheActiveQueriesInOrder) {
    scan();
    {
        // The enclosing braces give the store back before the commands below need to read it.
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute(
                          "INSERT INTO launcher_shortcuts VALUES('zeta','/apps/a.desktop','active',3,NULL,1,1);"
                          "INSERT INTO launcher_shortcuts VALUES('al','/apps/a.desktop','active',3,NULL,1,1);"
                          "INSERT INTO launcher_shortcuts VALUES('alp','/apps/a.desktop','pending',1,NULL,1,1);"
                          "INSERT INTO launcher_shortcuts VALUES('mail','kova:mail','pending',1,NULL,1,1);"
                          "INSERT INTO launcher_shortcuts VALUES('calc','kova:calculator','active',3,NULL,1,1);")
                        .ok());
    }
    // "zeta" was inserted first, so the result shows sorting by query and not by insertion; "alp"
    // is still pending and left out.
    EXPECT_EQ(apps()[0]["learnedAliases"], Json::array({"al", "zeta"}));
    auto answer = t.call("launcher_commands");
    ASSERT_TRUE(answer.ok());
    Json commands = Json::parse(answer.json_text());
    // Tools are stored under "kova:" plus their id. Index 3 is the calculator; index 9 is mail,
    // whose only query is pending, so its list is empty.
    EXPECT_EQ(commands[3]["learnedAliases"], Json::array({"calc"}));
    EXPECT_EQ(commands[9]["learnedAliases"], Json::array());
}

TEST(LauncherCommands, FifteenToolsInTheirFixedOrderWithTheirUse) {
    testing::TestApp t;
    ASSERT_TRUE(t.setup_status().ok());
    // The answer is checked by position, so adding or moving a tool means changing this list and
    // the fixed indexes used in these tests.
    const std::vector<std::string> order = {"clipboard", "chat",     "links",   "calculator", "caffeinate",
                                            "processes", "slackchannel", "mailsearch", "snippets", "mail",
                                            "settings",  "textbox",  "draw",    "screenshot", "reopenscreenshot"};
    auto read = [&] {
        auto answer = t.call("launcher_commands");
        EXPECT_TRUE(answer.ok()) << error_text(answer);
        return Json::parse(answer.json_text());
    };
    Json fresh = read();
    ASSERT_EQ(fresh.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(fresh[i]["id"], order[i]);
        EXPECT_EQ(fresh[i]["uses"], 0);
        EXPECT_EQ(fresh[i]["lastUsedAt"], 0);
        EXPECT_EQ(fresh[i]["learnedAliases"], Json::array());
    }
    // rfind with start 0 matches only at the beginning of the text, which makes this a prefix test
    // that also fixes the key order.
    EXPECT_EQ(t.call("launcher_commands").json_text().rfind(R"([{"id":"clipboard","uses":0,"lastUsedAt":0,"learnedAliases":[]})", 0), 0u);

    ASSERT_TRUE(record_tool_use(t.app(), "links", std::nullopt).ok());
    ASSERT_TRUE(record_tool_use(t.app(), "links", std::nullopt).ok());
    // Recording takes the bare tool id; the prefixed form used for stored shortcuts is unknown
    // here.
    EXPECT_EQ(record_tool_use(t.app(), "kova:links", std::nullopt).error().message, "Unknown launcher tool");
    EXPECT_EQ(record_tool_use(t.app(), "finder", std::nullopt).error().message, "Unknown launcher tool");
    Json after = read();
    // Index 2 is "links", recorded twice above; the refused names added nothing, and "clipboard"
    // at index 0 stays at zero.
    EXPECT_EQ(after[2]["uses"], 2);
    EXPECT_GT(after[2]["lastUsedAt"].get<std::int64_t>(), 0);
    EXPECT_EQ(after[0]["uses"], 0);
}

}  // namespace
}  // namespace kova_desktop::utility
