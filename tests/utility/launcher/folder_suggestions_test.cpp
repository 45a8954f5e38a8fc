// Folder suggestions: the folder check, crediting recent activity, the
// score with a fixed clock over a fixture home folder, and the actions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "fakes/opener/recording_opener.hpp"
#include "fakes/recent_files/scripted_recent_file_activity.hpp"
#include "support/test_app.hpp"
#include "utility/folders/folder_ranking.hpp"
#include "utility/store/schema.hpp"
#include "utility/utility_state.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

namespace fs = std::filesystem;
using folders::FolderActivity;
using testing::error_text;

// Tests how folders in a home directory come to be suggested, from single rules up to the app's
// commands. The plain tests feed path strings to the folder check and to the crediting of files.
// Ranking writes rows straight into a migrated store and ranks them at the fixed time kNow, so
// ages come out as whole days. FolderCommands goes through TestApp with HOME set to the fixture
// folder, scripted file activity and a recording opener, then checks both the answers and the
// stored rows. Both fixtures build the same folder tree, so a folder added there can change what
// several tests expect.
constexpr std::int64_t kDay = 86400;
// Noon of day 20000 since 1970.
constexpr std::int64_t kNow = 20000 * kDay + kDay / 2;

// A home folder with the folders of the cases below.
class FixtureHome {
public:
    // Parents are created along the way, so "Notes/x" also gives Notes and "Documents/Letters"
    // gives Documents. Developer is left out on purpose of the starters test, which counts on one
    // starter name having no folder.
    FixtureHome() {
        for (const char* folder :
             {"Documents/Taxes/2024", "Documents/Letters", "Notes/x", "Music", "Projects/app/node_modules/pkg",
              "Projects/site", "Work", "Desktop", "Downloads", ".git/objects", "Library/Caches", "Tools.app/Contents",
              "code/build", "Photos.photoslibrary", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"})
            fs::create_directories(home / folder);
        write_text(home / "file.txt", "not a folder");
        // A link to a real folder: it resolves, so a check that merely follows links would accept
        // it. The tests expect it to be refused.
        fs::create_symlink(home / "Work", home / "WorkLink");
    }
    fs::path at(const std::string& relative) const { return home / relative; }

    TempDir dir;
    // Must stay below dir, because members are initialised in declaration order and this one reads
    // dir. The canonical form matters where the temporary folder itself lies behind a symbolic
    // link: without it, paths built here could differ from resolved ones.
    fs::path home = fs::canonical(dir.path());
};

class Ranking : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use db without
    // checking it again.
    void SetUp() override {
        auto opened = store::Connection::open(dir.path() / "utilities.sqlite");
        ASSERT_TRUE(opened);
        db = std::move(opened).value();
        ASSERT_TRUE(store::migrate_store(db).ok());
    }
    // Writes one row by column position: path, opens, time of the last opening, hidden. A change
    // of column order in the schema has to be followed here. A negative days_ago gives a time
    // after kNow. A failed assertion leaves this helper, not the test that called it.
    void opened(const fs::path& path, std::int64_t opens, std::int64_t days_ago, bool hidden = false) {
        auto st = db.prepare("INSERT INTO folder_choices VALUES(?1,?2,?3,?4)");
        st->bind_all(path.string(), opens, kNow - days_ago * kDay, static_cast<std::int64_t>(hidden));
        ASSERT_TRUE(st->run().ok());
    }
    // The one bound value fills both uses of ?1, so the name is derived from the target and two
    // different targets get different names.
    void quicklink(const fs::path& target) {
        auto st = db.prepare("INSERT INTO quicklinks VALUES('link_' || ?1, 'x', ?1)");
        st->bind(1, target.string());
        ASSERT_TRUE(st->run().ok());
    }
    // Turns the result into paths relative to the home folder, with " (starter)" added to fallback
    // entries, so one vector comparison covers order, content and origin. A failed ranking is
    // reported and gives an empty list.
    std::vector<std::string> ranked(const FolderActivity& activity = {}) {
        auto list = folders::rank_folder_suggestions(db, home.home, activity, kNow);
        EXPECT_TRUE(list) << (list ? "" : list.error().message);
        std::vector<std::string> names;
        if (list)
            for (const auto& f : *list)
                names.push_back(fs::path(f.path).lexically_relative(home.home).string() + (f.starter ? " (starter)" : ""));
        return names;
    }

    // Members are destroyed in reverse order, so db, declared after dir, is closed before dir goes
    // away.
    TempDir dir;
    store::Connection db;
    FixtureHome home;
};

TEST(FolderCheck, OnlyVisibleNamesOutsideBuildOutputAndBundles) {
    const fs::path root = "/home/u";
    struct Case {
        std::string path;
        bool candidate;
    };
    // The check works on the path text, as these folders need not exist. "/home/u2" catches a
    // prefix comparison that ignores the separator; LIBRARY, Build and Tools.APP show that case
    // does not matter; "apps.pkgs" shows that a bundle ending has to match in full. The last two
    // rows are a byte that is not valid UTF-8 and a path with "..", both refused.
    const std::vector<Case> cases = {
        {"/home/u/Documents", true},
        {"/home/u/Documents/Taxes/2024", true},
        {"/home/u", false},
        {"/home/other/Documents", false},
        {"/home/u2/Documents", false},
        {"/home/u/.config", false},
        {"/home/u/Projects/app/node_modules/pkg", false},
        {"/home/u/Projects/.git", false},
        {"/home/u/Library", false},
        {"/home/u/LIBRARY/x", false},
        {"/home/u/code/Build", false},
        {"/home/u/code/__pycache__", false},
        {"/home/u/Tools.app", false},
        {"/home/u/Apps/Tools.APP/Contents", false},
        {"/home/u/Photos.photoslibrary", false},
        {"/home/u/Sites/My.xcodeproj", false},
        {"/home/u/apps.pkgs", true},
        {"/home/u/bad\xff", false},
        {"/home/u/a/../b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(folders::folder_candidate(root, c.path), c.candidate) << c.path;
}

TEST(FolderActivityCredit, FilesCountForTheirTopFolderOrAContainersChild) {
    const fs::path home = "/home/u";
    struct Case {
        std::string file;
        std::string folder;  // "" when credited to none
    };
    // Documents, Projects and src act as containers, so a file below them counts for the
    // container's child: Documents/Taxes/2024/a.pdf goes to Documents/Taxes. A file lying directly
    // in a container counts for the container. Container names match in any case, but the result
    // keeps the file's spelling. A skipped name anywhere on the way drops the file, even when
    // Projects/app alone would have qualified.
    const std::vector<Case> cases = {
        {"/home/u/Documents/Taxes/2024/a.pdf", "/home/u/Documents/Taxes"},
        {"/home/u/Documents/a.pdf", "/home/u/Documents"},
        {"/home/u/documents/Taxes/a.pdf", "/home/u/documents/Taxes"},
        {"/home/u/src/kova/main.cpp", "/home/u/src/kova"},
        {"/home/u/Notes/x/a.txt", "/home/u/Notes"},
        {"/home/u/Notes/a.txt", "/home/u/Notes"},
        {"/home/u/a.txt", ""},
        {"/home/u/Projects/app/node_modules/pkg/index.js", ""},
        {"/home/u/.cache/thumb.png", ""},
        {"/elsewhere/Documents/a.pdf", ""},
    };
    for (const auto& c : cases) {
        auto folder = folders::credited_folder(home, c.file);
        EXPECT_EQ(folder ? folder->string() : "", c.folder) << c.file;
    }
}

// The map goes from folder to day number to weight, where use counts 4 and a mere change counts 1.
// Weights within a day are not added up: 1, then 4, then 1 again leaves 4 for day 20000.
TEST(FolderActivityCredit, ADayKeepsItsStrongestWeight) {
    const fs::path home = "/home/u";
    FolderActivity activity;
    const double today = static_cast<double>(kNow);
    folders::record_folder_activity(activity, home, "/home/u/Notes/a.txt", false, today);
    // The extra 1.9 seconds check that a fractional time is still reduced to its day number,
    // 20000.
    folders::record_folder_activity(activity, home, "/home/u/Notes/b.txt", true, today + 1.9);
    folders::record_folder_activity(activity, home, "/home/u/Notes/c.txt", false, today);
    folders::record_folder_activity(activity, home, "/home/u/Notes/d.txt", false, today - 2 * kDay);
    // A file directly in the home folder is credited to none, so the map still has a single entry
    // afterwards.
    folders::record_folder_activity(activity, home, "/home/u/a.txt", true, today);
    ASSERT_EQ(activity.size(), 1u);
    const auto& days = activity.at("/home/u/Notes");
    EXPECT_EQ(days, (std::map<std::int64_t, std::int64_t>{{20000, 4}, {19998, 1}}));
}

TEST_F(Ranking, OpeningsAndActivityScoreTogether) {
    // Terms: 3 openings today 360; 20 openings 9 days ago 144; used today and
    // changed 2 days ago 120 + 18 = 138; 45 days ago still 12 × 120 / 46 = 31.
    opened(home.at("Alpha"), 3, 0);
    // The 144 comes from 12 × 120 / 10: the 20 openings count as 12, and the divisor is the age in
    // days plus one.
    opened(home.at("Beta"), 20, 9);
    opened(home.at("Delta"), 12, 45);
    opened(home.at("Epsilon"), 12, 46);  // too old: no score
    opened(home.at("Zeta"), 5, -1);      // in the future: no score
    FolderActivity activity;
    // The activity terms follow the same pattern with other numbers: 4 × 90 / 3 = 120 for today
    // and 1 × 90 / 5 = 18 for two days ago.
    activity[home.at("Gamma").string()] = {{20000, 4}, {19998, 1}};
    activity[home.at("Eta").string()] = {{20000 - 100, 4}};  // 4 × 90 / 33 = 10
    // Only the order is compared, so the scores show through their ranks: 360, 144, 138, 31, 10.
    EXPECT_EQ(ranked(activity), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta", "Eta"}));
}

// Seven folders score the same and six are returned, so Zeta, last by path, is cut. It is inserted
// first, which shows that insertion order plays no part.
TEST_F(Ranking, EqualScoresInPathOrderAndAtMostSix) {
    for (const char* name : {"Zeta", "Eta", "Delta", "Gamma", "Beta", "Alpha", "Epsilon"}) opened(home.at(name), 1, 0);
    EXPECT_EQ(ranked(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon", "Eta", "Gamma"}));
}

TEST_F(Ranking, ThousandOpeningsCountAsTwelve) {
    // 12 × 120 each: a tie, so path order decides.
    opened(home.at("Zeta"), 1000, 0);
    opened(home.at("Alpha"), 12, 0);
    EXPECT_EQ(ranked(), (std::vector<std::string>{"Alpha", "Zeta"}));
}

// Each excluded path gets 12 openings today and Gamma just one, so anything that slipped through
// would rank above Gamma and show up in the comparison. Gamma also keeps the list from being
// empty, which would bring in the starters.
TEST_F(Ranking, QuicklinksHiddenLinksFilesAndSkippedFoldersNeverAppear) {
    opened(home.at("Alpha"), 12, 0);
    quicklink(home.at("Alpha"));
    opened(home.at("Beta"), 12, 0, true);
    opened(home.at("WorkLink"), 12, 0);
    opened(home.at("file.txt"), 12, 0);
    opened(home.at("Projects/app/node_modules/pkg"), 12, 0);
    opened(home.at("Library/Caches"), 12, 0);
    opened(home.at("Tools.app/Contents"), 12, 0);
    opened(home.at("Gone"), 12, 0);
    opened("/tmp", 12, 0);
    opened(home.at("Gamma"), 1, 0);
    EXPECT_EQ(ranked(), (std::vector<std::string>{"Gamma"}));
}

// Alpha's openings are 50 days old and score nothing, so the fallback applies. Starters come in a
// fixed order, not by path: Documents stands before Desktop.
TEST_F(Ranking, StartersWhenNothingQualifies) {
    // Documents, Desktop, Downloads, Work and Projects exist; Developer does
    // not; Downloads is a quicklink and Projects hidden.
    quicklink(home.at("Downloads"));
    opened(home.at("Projects"), 0, 0, true);
    opened(home.at("Alpha"), 3, 50);
    EXPECT_EQ(ranked(), (std::vector<std::string>{"Documents (starter)", "Desktop (starter)", "Work (starter)"}));
}

// The commands, with HOME pointing at the fixture home for the test.
class FolderCommands : public ::testing::Test {
protected:
    // The members, t included, are constructed before this runs, so the app object is created
    // under the old HOME and what reads HOME later sees the fixture.
    void SetUp() override {
        const char* before = std::getenv("HOME");
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // an unset HOME apart from an empty one, so TearDown can restore either.
        saved_home = before ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("HOME", home.home.c_str(), 1);
        ASSERT_TRUE(t.setup_status().ok());
        t.app().state<UtilityState>()->launcher_enabled.store(true);
    }
    void TearDown() override {
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    CommandOutcome call(const std::string& command, const Json& args = Json::object(),
                        const std::string& label = "launcher") {
        return t.call(command, args.dump(), label);
    }
    // Returns the error text, which is empty when the action succeeded.
    std::string act(const fs::path& path, const std::string& action) {
        return error_text(call("utility_folder_suggestion_action", {{"input", {{"path", path.string()}, {"action", action}}}}));
    }
    Json suggestions() {
        auto answer = call("utility_folder_suggestions");
        EXPECT_TRUE(answer.ok()) << error_text(answer);
        return answer.ok() ? Json::parse(answer.json_text()) : Json();
    }
    // The cast to a reference throws std::bad_cast if the app was not built with the scripted
    // service, so a wrong setup fails at once.
    testing::ScriptedRecentFileActivity& recent() {
        return dynamic_cast<testing::ScriptedRecentFileActivity&>(*t.app().platform().recent_files);
    }
    testing::RecordingOpener& opener() { return dynamic_cast<testing::RecordingOpener&>(*t.app().platform().opener); }
    // Takes the store's lock for the query, so callers must have let go of their own lock first.
    std::int64_t count(const std::string& sql) {
        auto db = t.app().state<UtilityState>()->store.lock();
        return query_int(**db, sql);
    }

    FixtureHome home;
    std::optional<std::string> saved_home;
    testing::TestApp t;
};

TEST_F(FolderCommands, ActivityIsScannedInTheVisibleTopFolders) {
    // The command takes no time argument, so activity is stamped with the real clock instead of
    // kNow.
    const double now = static_cast<double>(std::time(nullptr));
    recent().set({{home.at("Documents/Taxes/2024/a.pdf").string(), true, now},
                  {home.at("Notes/x/b.txt").string(), false, now}});
    Json answer = suggestions();
    EXPECT_EQ(answer["enabled"], true);
    EXPECT_EQ(answer["unavailable"], false);
    ASSERT_EQ(answer["folders"].size(), 2u) << answer.dump();
    // The file lies in Documents/Taxes/2024 but is credited to Documents/Taxes. Taxes comes first
    // because its file was used, while the one in Notes was merely changed.
    EXPECT_EQ(answer["folders"][0], Json({{"name", "Taxes"}, {"path", home.at("Documents/Taxes").string()}, {"starter", false}}));
    EXPECT_EQ(answer["folders"][1]["name"], "Notes");
    // rfind from position 0 matches just at the start, so this compares the raw text and with it
    // the order of the keys.
    EXPECT_EQ(call("utility_folder_suggestions").json_text().rfind(
                  R"({"enabled":true,"unavailable":false,"folders":[{"name":"Taxes","path":")" +
                      home.at("Documents/Taxes").string() + R"(","starter":false},)",
                  0),
              0u);
    // Sorted because the order of the requests is not part of the check. Hidden names, Library,
    // the bundles, the link and the plain file must be missing from the list.
    std::vector<fs::path> asked = recent().asked();
    std::sort(asked.begin(), asked.end());
    const std::vector<fs::path> visible = {home.at("Alpha"), home.at("Beta"), home.at("Delta"), home.at("Desktop"),
                                           home.at("Documents"), home.at("Downloads"), home.at("Epsilon"),
                                           home.at("Eta"), home.at("Gamma"), home.at("Music"), home.at("Notes"),
                                           home.at("Projects"), home.at("Work"), home.at("Zeta"), home.at("code")};
    EXPECT_EQ(asked, visible);

    // A failed scan keeps what was found and says so.
    recent().set({{home.at("Music/a.mp3").string(), true, now}}, false);
    answer = suggestions();
    EXPECT_EQ(answer["unavailable"], true);
    EXPECT_EQ(answer["folders"][0]["name"], "Music");
}

// Opening twice gives a count of 2 but a single recent item, and pinning twice succeeds with a
// single quicklink.
TEST_F(FolderCommands, OpenCountsPinMakesAQuicklinkHideIsForGood) {
    EXPECT_EQ(act(home.at("Alpha"), "open"), "");
    EXPECT_EQ(act(home.at("Alpha"), "open"), "");
    ASSERT_EQ(opener().opened().size(), 2u);
    EXPECT_EQ(opener().opened()[0], home.at("Alpha").string());
    EXPECT_EQ(count("SELECT opens FROM folder_choices WHERE path='" + home.at("Alpha").string() + "'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM recent_local_items WHERE kind='folder'"), 1);

    EXPECT_EQ(act(home.at("Beta"), "pin"), "");
    EXPECT_EQ(act(home.at("Beta"), "pin"), "");
    EXPECT_EQ(count("SELECT count(*) FROM quicklinks WHERE name='Beta'"), 1);

    EXPECT_EQ(act(home.at("Alpha"), "hide"), "");
    Json answer = suggestions();
    // Alpha's two fresh openings would earn it a place and Beta is now a quicklink, so this shows
    // that both hiding and pinning take a folder off the list.
    for (const auto& folder : answer["folders"]) {
        EXPECT_NE(folder["name"], "Alpha");
        EXPECT_NE(folder["name"], "Beta");
    }
    EXPECT_EQ(count("SELECT hidden FROM folder_choices WHERE path='" + home.at("Alpha").string() + "'"), 1);
}

TEST_F(FolderCommands, OpeningsStopAtAThousand) {
    {
        // The block ends the lock before count() takes it again.
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE(folders::record_folder_open(**db, "/x", 5).ok());
        ASSERT_TRUE((*db)->execute("UPDATE folder_choices SET opens=1000").ok());
        ASSERT_TRUE(folders::record_folder_open(**db, "/x", 7).ok());
    }
    // One number checks both columns: 1000 × 10000 + 7. The count stays at 1000 while the time
    // still moves on from 5 to 7; a count of 1001 would give 10010007.
    EXPECT_EQ(count("SELECT opens*10000+last_opened FROM folder_choices"), 10000007);
}

TEST_F(FolderCommands, UnavailableFoldersAreRefusedBeforeAnythingHappens) {
    const std::string gone = "This folder is no longer available";
    // "Alpha/../Beta" would resolve to an existing folder and is refused for its "..". The home
    // folder itself is no candidate either.
    for (const fs::path& path : {fs::path("/tmp"), home.at("Gone"), home.at("WorkLink"), home.at("file.txt"),
                                 home.at("Library/Caches"), home.home, home.at("Alpha/../Beta")})
        EXPECT_EQ(act(path, "open"), gone) << path;
    EXPECT_TRUE(opener().opened().empty());
    EXPECT_EQ(count("SELECT count(*) FROM folder_choices"), 0);
}

// Two switches must both be on: the setting and the launcher. With either off, the list answers
// with the same empty object and opening gives the same sentence.
TEST_F(FolderCommands, SwitchedOffOrLauncherDisabled) {
    const Json off = Json::parse(R"({"enabled":false,"unavailable":false,"folders":[]})");
    EXPECT_EQ(error_text(call("utility_folder_suggestions_set_enabled", {{"enabled", false}})), "");
    EXPECT_EQ(suggestions(), off);
    for (const char* action : {"open", "pin", "hide"})
        EXPECT_EQ(act(home.at("Alpha"), action), "Folder suggestions are off") << action;
    EXPECT_EQ(error_text(call("utility_folder_suggestions_set_enabled", {{"enabled", true}})), "");
    EXPECT_EQ(suggestions()["enabled"], true);

    // The switch works while the launcher is off; the list stays off.
    t.app().state<UtilityState>()->launcher_enabled.store(false);
    EXPECT_EQ(error_text(call("utility_folder_suggestions_set_enabled", {{"enabled", true}})), "");
    EXPECT_EQ(suggestions(), off);
    EXPECT_EQ(act(home.at("Alpha"), "open"), "Folder suggestions are off");
    EXPECT_TRUE(opener().opened().empty());
}

// The refusal depends on the label of the calling window: the same commands succeed in the other
// tests, where the label is "launcher".
TEST_F(FolderCommands, OnlyTheLauncherWindowAsks) {
    const std::string refused = "Open Quicklinks in the launcher";
    EXPECT_EQ(error_text(call("utility_folder_suggestions", Json::object(), "chat")), refused);
    EXPECT_EQ(error_text(call("utility_folder_suggestions_set_enabled", {{"enabled", false}}, "main")), refused);
    EXPECT_EQ(error_text(call("utility_folder_suggestion_action",
                              {{"input", {{"path", home.at("Alpha").string()}, {"action", "open"}}}}, "main")),
              refused);
    EXPECT_TRUE(opener().opened().empty());
}

}  // namespace
}  // namespace kova_desktop::utility
