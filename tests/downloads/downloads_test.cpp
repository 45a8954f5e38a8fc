// Where downloads land and how the list answers: numbering that never
// overwrites, names from the server reduced to one component, and the two
// sentences of a reveal that cannot happen.

#include <gtest/gtest.h>

#include <fstream>

#include "downloads/downloads.hpp"
#include "fakes/opener/recording_opener.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kova_desktop::downloads {
namespace {

using testing::TempDir;

// Puts a file on disk, as a download that has written its data would.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// What follows the last slash is the name; when that is empty, "." or "..", the name is
// "download". So "../../x" ends as "x" inside the folder, and "a/.." does not climb out of it. A
// backslash is an ordinary character in a Linux file name and stays.
TEST(DownloadNames, ServerNamesBecomeOneComponentInsideTheFolder) {
    struct Case {
        std::string proposed;
        std::string name;
    } cases[] = {
        {"report.pdf", "report.pdf"}, {"../../x", "x"},        {"/etc/passwd", "passwd"}, {"", "download"},
        {".", "download"},            {"..", "download"},      {"a/..", "download"},      {"dir/", "download"},
        {".env", ".env"},             {"a\\b.txt", "a\\b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.proposed), c.name) << c.proposed;
}

// The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar (1).gz". A dot at
// the very start does not begin an extension: ".env" becomes ".env (1)".
TEST(DownloadNames, NumbersGoBeforeTheLastExtension) {
    EXPECT_EQ(numbered_name("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
    EXPECT_EQ(numbered_name("notes", 2), "notes (2)");
    EXPECT_EQ(numbered_name(".env", 1), ".env (1)");
    EXPECT_EQ(numbered_name("download", 1), "download (1)");
}

TEST(Downloads, SameNameTwiceAndThriceGetsNumbersAndNothingIsOverwritten) {
    TempDir folder;
    Downloads list;
    // No file is created for the first download, yet the second gets number 1: a name handed out
    // by the list is taken before its file exists.
    auto first = list.begin(folder.path(), "report.pdf", "https://s/f", "workspace", 1);
    auto second = list.begin(folder.path(), "report.pdf", "https://s/f", "workspace", 2);
    touch(second);
    auto third = list.begin(folder.path(), "report.pdf", "https://s/f", "workspace", 3);
    EXPECT_EQ(first, folder.path() / "report.pdf");
    EXPECT_EQ(second, folder.path() / "report (1).pdf");
    EXPECT_EQ(third, folder.path() / "report (2).pdf");

    // This name is taken on disk alone, by a file the list does not know, and still gets a number.
    touch(folder.path() / "archive.tar.gz");
    EXPECT_EQ(list.begin(folder.path(), "archive.tar.gz", "u", "workspace", 4), folder.path() / "archive.tar (1).gz");
    EXPECT_EQ(list.begin(folder.path(), "", "u", "workspace", 5), folder.path() / "download");
    EXPECT_EQ(list.begin(folder.path(), "../../x", "u", "workspace", 6), folder.path() / "x");
}

TEST(Downloads, ADanglingLinkOrAFolderKeepsItsNameTaken) {
    TempDir folder;
    // The link points to nothing, so a check that follows links would call the name free, and
    // writing to it would create the file "nowhere" through the link.
    std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "report.pdf");
    std::filesystem::create_directory(folder.path() / "notes");
    Downloads list;
    EXPECT_EQ(list.begin(folder.path(), "report.pdf", "u", "workspace", 1), folder.path() / "report (1).pdf");
    EXPECT_EQ(list.begin(folder.path(), "notes", "u", "workspace", 2), folder.path() / "notes (1)");
}

// The address is the same for both, so just the number given to begin() can tell them apart when
// they end.
TEST(Downloads, TwoDownloadsOfOneAddressEndSeparately) {
    TempDir folder;
    Downloads list;
    list.begin(folder.path(), "a.pdf", "https://s/same", "workspace", 10);
    list.begin(folder.path(), "a.pdf", "https://s/same", "workspace", 11);
    // The second one ends first, and fails.
    EXPECT_TRUE(list.finish(11, std::nullopt, false));
    // Ending in reverse order would show a mix-up: matched by address or by order, the statuses
    // below would be swapped.
    EXPECT_TRUE(list.finish(10, folder.path() / "a.pdf", true));
    EXPECT_FALSE(list.finish(99, std::nullopt, true)) << "an unknown download changes nothing";
    auto items = list.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].status, "complete");
    EXPECT_EQ(items[1].status, "failed");
    EXPECT_NE(items[0].id, items[1].id);
}

TEST(Downloads, RevealAnswersItsSentencesAndShowsOnlyAFinishedFile) {
    TempDir folder;
    auto opener = std::make_shared<testing::RecordingOpener>();
    Downloads list(opener);
    // items() keeps the order of begin(), so the indexes 0 to 3 below stand for running, failed,
    // done and gone.
    auto running = list.begin(folder.path(), "run.pdf", "u1", "workspace", 1);
    auto failed = list.begin(folder.path(), "bad.pdf", "u2", "workspace", 2);
    auto done = list.begin(folder.path(), "ok.pdf", "u3", "workspace", 3);
    auto gone = list.begin(folder.path(), "gone.pdf", "u4", "workspace", 4);
    list.finish(2, std::nullopt, false);
    // The file must be there for the reveal to succeed; the path in gone gets none, though its
    // download ends as complete.
    touch(done);
    list.finish(3, done, true);
    list.finish(4, gone, true);  // the user deleted it meanwhile
    auto items = list.items();

    EXPECT_EQ(list.reveal(items[0].id).error().message, "This download is not ready");
    EXPECT_EQ(list.reveal(items[1].id).error().message, "This download is not ready");
    // An unknown id is answered like an unfinished download.
    EXPECT_EQ(list.reveal("12345").error().message, "This download is not ready");
    EXPECT_EQ(list.reveal(items[3].id).error().message, "The downloaded file has been moved or removed");
    // A folder under the file's name does not count as the downloaded file.
    std::filesystem::create_directory(gone);
    EXPECT_EQ(list.reveal(items[3].id).error().message, "The downloaded file has been moved or removed");
    EXPECT_TRUE(list.reveal(items[2].id).ok());
    // The opener saw one path, so none of the refused reveals reached it.
    EXPECT_EQ(opener->revealed(), std::vector<std::filesystem::path>{done});
    (void)running;
    (void)failed;
}

TEST(DownloadCommands, ListAnswersIdNameStatusInOrderAndRevealNeedsAnId) {
    testing::TestApp test;
    // The commands answer from this same list in the application state, so a download begun here
    // shows up in their replies.
    auto& list = *test.app().state<Downloads>();
    TempDir folder;
    list.begin(folder.path(), "report.pdf", "u", "workspace", 1);
    auto answer = test.call("list_downloads");
    ASSERT_TRUE(answer.ok());
    // The id is made by the list and cannot be written into the expected text, so it is read back
    // from items().
    EXPECT_EQ(answer.json_text(), R"([{"id":")" + list.items()[0].id + R"(","name":"report.pdf","status":"downloading"}])");
    EXPECT_EQ(testing::error_text(test.call("reveal_download", R"({"id":")" + list.items()[0].id + R"("})")),
              "This download is not ready");
    // A missing argument is refused with the command's and argument's names, before the reveal
    // could answer with a sentence of its own. The search leaves the rest of the message open.
    EXPECT_NE(testing::error_text(test.call("reveal_download", "{}")).find("invalid args `id` for command `reveal_download`"),
              std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::downloads
