// The launcher set-up on a real data folder: folders, the full schema, the
// defaults, and migrating a store written by an older version.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/invoke.hpp"
#include "utility/store/sqlite.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

namespace fs = std::filesystem;

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type: a
// folder's 040700 becomes 0700.
unsigned mode_of(const fs::path& p) {
    // Starts zeroed, so a path that cannot be read normally gives 0 and fails the comparison with
    // 0700.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// What the sqlite3 shell prints as the file's schema.
std::string sqlite_schema(const fs::path& file) {
    // Needs the sqlite3 shell at this fixed path. Its output is compared as text, so the order and
    // spelling of the statements count as well as their meaning.
    return testing::run_program({"/usr/bin/sqlite3", file.string(), ".schema"}).out;
}

TEST(LauncherSetup, FirstStartCreatesPrivateFoldersTheSchemaAndDefaults) {
    TempDir dir;
    auto run = testing::invoke_calls(dir.path(), {{"utility_settings", ""}});
    ASSERT_EQ(run.status, 0);
    // One call gives one raw answer line.
    ASSERT_EQ(run.raw.size(), 1u);
    // Member order is part of the answer.
    auto ordered = nlohmann::ordered_json::parse(run.raw[0]);
    // ordered_json keeps members as they were written, while the plain json type sorts them by key
    // and would hide a changed order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered["ok"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"calendarTravelMode", "caffeinateIconStyle", "launcherEnabled", "appSort",
                                              "shortcuts", "retentionDays", "maxBytes", "capturePaused",
                                              "clipboardSetupPrompted", "clipboardStoragePath", "pasteAvailable",
                                              "launcherShortcutError", "shortcutError", "launchAtLogin"}));
    const auto& settings = run.lines[0]["ok"];
    EXPECT_EQ(settings["capturePaused"], true);
    EXPECT_EQ(settings["retentionDays"], 30);
    // 2 GiB, one more than a signed 32-bit integer can hold, so the limit must travel as a 64-bit
    // number.
    EXPECT_EQ(settings["maxBytes"], 2147483648LL);
    EXPECT_EQ(settings["clipboardSetupPrompted"], false);
    EXPECT_EQ(settings["shortcuts"].size(), 36u);
    EXPECT_EQ(settings["shortcuts"]["hotkey"], "Super+Space");
    EXPECT_EQ(settings["clipboardStoragePath"], (dir.path() / "utilities").string());
    EXPECT_TRUE(settings["shortcutError"].is_null());
    EXPECT_EQ(settings["launchAtLogin"], false);

    EXPECT_EQ(mode_of(dir.path() / "utilities"), 0700u);
    EXPECT_EQ(mode_of(dir.path() / "utilities" / "clipboard"), 0700u);
    // A schema change has to be made in the fixture too, or this comparison fails.
    EXPECT_EQ(sqlite_schema(dir.path() / "utilities" / "utilities.sqlite"),
              read_text(fs::path(KOVA_SOURCE_DIR) / "tests/utility/fixtures/utilities.schema.sql"));
}

TEST(LauncherSetup, LooserFoldersAreMadePrivateAgain) {
    TempDir dir;
    // The folders exist before the first start, so creating them with the right mode is not
    // enough. The modes are set with chmod because, unlike folder creation, it is not narrowed by
    // the umask.
    fs::create_directories(dir.path() / "utilities" / "clipboard");
    ::chmod((dir.path() / "utilities").c_str(), 0755);
    ::chmod((dir.path() / "utilities" / "clipboard").c_str(), 0777);
    ASSERT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).status, 0);
    EXPECT_EQ(mode_of(dir.path() / "utilities"), 0700u);
    EXPECT_EQ(mode_of(dir.path() / "utilities" / "clipboard"), 0700u);
}

TEST(LauncherSetup, AStoreThatIsNotADatabaseKeepsTheProgramFromStarting) {
    TempDir dir;
    fs::create_directories(dir.path() / "utilities");
    // 8192 bytes of 'z' carry no SQLite header. Opening such a file can still succeed, and the
    // error comes once the store is first used.
    write_text(dir.path() / "utilities" / "utilities.sqlite", std::string(8192, 'z'));
    auto run = testing::invoke_calls(dir.path(), {{"utility_settings", ""}});
    EXPECT_NE(run.status, 0);
}

// Builds the old store from a fixture, lets one start migrate it, then checks the result twice:
// through the program's answers and by reading the tables directly.
TEST(LauncherSetup, MigratesAnOlderStoreInPlace) {
    TempDir dir;
    const fs::path file = dir.path() / "utilities" / "utilities.sqlite";
    fs::create_directories(file.parent_path());
    {
        // This connection is closed at the end of the block, before the program opens the file.
        auto db = store::Connection::open(file);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->execute(read_text(fs::path(KOVA_SOURCE_DIR) / "tests/utility/fixtures/older-store.sql")).ok());
    }
    // Both calls go to one run, so the search in the second works on the store that this same
    // start migrated.
    auto run = testing::invoke_calls(dir.path(),
                      {{"utility_settings", ""},
                       {"utility_clipboard_list", R"({"input":{"query":"member","kind":"all","limit":10}})"}});
    // On failure the last raw answer is shown; the empty check keeps back() from being called on
    // an empty vector.
    ASSERT_EQ(run.status, 0) << (run.raw.empty() ? "" : run.raw.back());
    auto a = run.answers();
    // "TRUE" is not "true": the launcher stays off; other settings survive.
    EXPECT_EQ(a[0]["ok"]["launcherEnabled"], false);
    EXPECT_EQ(a[0]["ok"]["appSort"], "alphabetical");
    // Rows from before the search index are found through it.
    ASSERT_EQ(a[1]["ok"].size(), 1u);
    EXPECT_EQ(a[1]["ok"][0]["text"], "remembered sentence");

    auto db = store::Connection::open(file);
    ASSERT_TRUE(db.ok());
    // Ordering by rowid checks the sequence of the seeded folders as well as their paths and
    // kinds.
    EXPECT_EQ(query_text(*db, "SELECT group_concat(path || ':' || kind, ' ') FROM "
                              "(SELECT path, kind FROM recent_local_items ORDER BY rowid)"),
              "/f/c:folder /f/g:folder /f/d:folder /f/e:folder /f/b:folder");
    // quote() turns a NULL into the text NULL, which tells it apart from an empty string.
    EXPECT_EQ(query_text(*db, "SELECT quote(ocr_text) FROM screenshot_recents"), "NULL");
    EXPECT_TRUE(db->column_exists("chat_response_metrics", "details"));
    // The turn and the inference record from the old store both read as interrupted after the
    // start, since the run they belonged to is over.
    EXPECT_EQ(query_text(*db, "SELECT status FROM local_chat_turns"), "interrupted");
    EXPECT_EQ(query_text(*db, "SELECT outcome FROM local_inference_stats"), "interrupted");
    for (const char* table : {"launcher_shortcuts", "launcher_learning_undo", "private_recent_mail",
                              "local_chat_images", "chat_tool_activity", "quicklinks", "snippets", "app_usage"})
        EXPECT_TRUE(db->table_exists(table)) << table;

    // A second start does not seed again, even with the table emptied.
    ASSERT_TRUE(db->execute("DELETE FROM recent_local_items").ok());
    // The deletion is already committed, so the new process sees an empty table although this
    // connection is still open. Seeding that went by emptiness alone would fill it again.
    ASSERT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).status, 0);
    EXPECT_EQ(query_int(*db, "SELECT count(*) FROM recent_local_items"), 0);
}

TEST(LauncherSetup, SchemaConstraints) {
    TempDir dir;
    ASSERT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).status, 0);
    auto db = store::Connection::open(dir.path() / "utilities" / "utilities.sqlite");
    // The table takes the row with id 1 and refuses one with id 2, so it holds a single record.
    ASSERT_TRUE(db->execute("INSERT INTO private_recent_mail VALUES (1, x'00')").ok());
    EXPECT_FALSE(db->execute("INSERT INTO private_recent_mail VALUES (2, x'00')").ok());
    ASSERT_TRUE(db->execute("INSERT INTO local_chat_turns(request_id,conversation_id,prompt,model,updated_at) "
                            "VALUES ('local_a','c','p','m',1)")
                    .ok());
    // The request id differs and the conversation is the same, so the error can only come from the
    // rule on conversation_id.
    auto second = db->execute(
        "INSERT INTO local_chat_turns(request_id,conversation_id,prompt,model,updated_at) VALUES ('local_b','c','p','m',1)");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "UNIQUE constraint failed: local_chat_turns.conversation_id");
    EXPECT_EQ(query_text(*db, "PRAGMA journal_mode"), "wal");
}

// A call with no arguments, with a null step or with an empty object reads the step; a number
// stores it and answers it. Step 4 is refused and leaves the stored 3 in place, as the last answer
// shows.
TEST(WelcomeTour, StoresAndReadsTheStep) {
    TempDir dir;
    auto run = testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""},
                                            {"welcome_tour_step", R"({"step":3})"},
                                            {"welcome_tour_step", R"({"step":null})"},
                                            {"welcome_tour_step", R"({"step":4})"},
                                            {"welcome_tour_step", "{}"}});
    auto a = run.answers();
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(a[0]["ok"].is_null());
    EXPECT_EQ(a[1]["ok"], 3);
    EXPECT_EQ(a[2]["ok"], 3);
    EXPECT_EQ(a[3]["error"], "Unknown welcome step");
    EXPECT_EQ(a[4]["ok"], 3);

    auto db = store::Connection::open(dir.path() / "utilities" / "utilities.sqlite");
    // Stored text is parsed strictly on reading. "+2" and "02" both give 2, while a leading space,
    // a negative number, an empty text or a step out of range gives null. 256 is the case that
    // would wrap to 0 in an 8-bit number and pass for a valid step.
    for (auto [stored, expected] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"+2", 2}, {"02", 2}, {" 2", nullptr}, {"-1", nullptr}, {"7", nullptr}, {"", nullptr}, {"256", nullptr}}) {
        // REPLACE overwrites the step left by the previous round, starting with the 3 stored
        // above.
        ASSERT_TRUE(db->execute("INSERT OR REPLACE INTO utility_settings VALUES ('welcomeTourStep', '" + stored + "')").ok());
        // Each value is read by a newly started program, so the answer comes from the store and
        // not from memory.
        EXPECT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).answers()[0]["ok"], expected) << stored;
    }
}

}  // namespace
}  // namespace kova_desktop::utility
