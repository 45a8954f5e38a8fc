// Start-up housekeeping on a real data folder: entries whose image is gone,
// and a failing sweep that must not keep the program from starting.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/invoke.hpp"
#include "utility/store/sqlite.hpp"
#include "utility/tool_activity/tool_activity.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

namespace fs = std::filesystem;

// Milliseconds since the Unix epoch on the system clock, the unit these tests write into the
// created_at and last_copied_at columns.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each test gets its own TempDir whose store already exists. A test then edits the database and
// files directly, starts the program again and looks at what that start left behind. A fatal
// failure in SetUp makes gtest skip the test body.
class StartHousekeeping : public ::testing::Test {
protected:
    void SetUp() override {
        // A first start creates the store and the folders.
        ASSERT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).status, 0);
    }
    fs::path utilities() const { return dir.path() / "utilities"; }
    fs::path clipboard() const { return utilities() / "clipboard"; }
    store::Connection open() const {
        auto db = store::Connection::open(utilities() / "utilities.sqlite");
        EXPECT_TRUE(db.ok());
        return std::move(db).value();
    }
    // Inserts the row without touching the disk, so a test decides separately whether an image
    // file exists. ?3 is used twice, which gives both timestamps the same value. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void add_image_row(store::Connection& db, const std::string& id, const fs::path& file) {
        auto insert = db.prepare(
            "INSERT INTO clipboard(id,kind,image_path,byte_size,created_at,last_copied_at) "
            "VALUES(?1,'image',?2,1,?3,?3)");
        ASSERT_TRUE(insert.ok());
        insert->bind(1, id).bind(2, file.string()).bind(3, now_ms());
        ASSERT_TRUE(insert->run().ok());
    }

    TempDir dir;
};

TEST_F(StartHousekeeping, EntriesWhoseImageIsGoneAreDroppedTheRestStay) {
    {
        // The inner block closes this connection before the program starts on the same store.
        auto db = open();
        write_text(clipboard() / "image_kept.png", "png");
        write_text(clipboard() / "image_kept.thumb.png", "thumb");
        add_image_row(db, "image_kept", clipboard() / "image_kept.png");
        add_image_row(db, "image_gone", clipboard() / "image_gone.png");
        // A thumbnail left without its image; the start has to remove it along with the row.
        write_text(clipboard() / "image_gone.thumb.png", "thumb");
        // A folder where the image should be is no image either.
        fs::create_directories(clipboard() / "image_folder.png");
        add_image_row(db, "image_folder", clipboard() / "image_folder.png");
        ASSERT_TRUE(db.execute("INSERT INTO clipboard(id,kind,text,byte_size,created_at,last_copied_at) "
                               "VALUES('text_kept','text','words',5," + std::to_string(now_ms()) + ",0)").ok());
        // The text row went in with last_copied_at 0, which is 1970. Copying created_at over it
        // makes the row recent, so age is no reason to drop it.
        ASSERT_TRUE(db.execute("UPDATE clipboard SET last_copied_at=created_at").ok());
    }

    auto run = testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Dropping stale entries is ordinary work and prints nothing.
    EXPECT_EQ(run.err, "");
    auto db = open();
    // The inner ORDER BY fixes the order in which group_concat joins the ids, so the text can be
    // compared exactly.
    EXPECT_EQ(query_text(db, "SELECT group_concat(id, ' ') FROM (SELECT id FROM clipboard ORDER BY id)"),
              "image_kept text_kept");
    EXPECT_TRUE(fs::exists(clipboard() / "image_kept.png"));
    EXPECT_TRUE(fs::exists(clipboard() / "image_kept.thumb.png"));
    EXPECT_FALSE(fs::exists(clipboard() / "image_gone.thumb.png"));
}

TEST_F(StartHousekeeping, AFailingAppshotSweepIsReportedAndTheStartGoesOn) {
    // An expired appshot whose name is taken by a folder: removing it fails.
    const std::string name = tool_activity::appshot_file_name("c", "r", "call");
    // Also creates the appshots folder if it is not there yet.
    fs::create_directories(utilities() / "appshots" / name);
    {
        auto db = open();
        // The row names the folder as its image, and updated 0 places it in 1970, long expired.
        ASSERT_TRUE(db.execute("INSERT INTO chat_tool_activity(conversation,request,call,details,image,updated) "
                               "VALUES('c','r','call','{}','" + name + "',0)").ok());
    }
    auto run = testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}});
    EXPECT_EQ(run.status, 0);
    // The whole error output is compared, so one failed sweep gives exactly one line.
    EXPECT_EQ(run.err, "Could not sweep appshots: Is a directory\n");
}

}  // namespace
}  // namespace kova_desktop::utility
