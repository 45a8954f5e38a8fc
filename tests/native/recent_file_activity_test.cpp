// Recent file activity read from a real recently-used.xbel: files below the
// asked folders, by last use and by content change, within 30 days.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "native/linux/xbel_recent_file_activity.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::native {
namespace {

namespace fs = std::filesystem;

struct Seen {
    std::string path;
    bool used;
    double seconds;
};

// The trailing Z stands for UTC, hence gmtime and not localtime. Time 0 gives
// 1970-01-01T00:00:00Z, 20 characters that fit the buffer with their terminator.
std::string iso(std::time_t t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

void touch(const fs::path& file, std::time_t modified) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    // Set after the content is written, because writing stamps the file with the current time. The
    // pair is access time, then modification time.
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The path goes in as it is, with no URI or XML escaping, so callers must keep to plain file
// names.
std::string bookmark(const fs::path& file, std::time_t visited) {
    return "<bookmark href=\"file://" + file.string() + "\" added=\"" + iso(visited) + "\" modified=\"" + iso(visited) +
           "\" visited=\"" + iso(visited) + "\"/>\n";
}

TEST(XbelRecentFileActivity, ReportsUsesThenChangesOfFilesBelowTheFolders) {
    testing::TempDir dir;
    // Resolves symbolic links in the temporary path, so the relative paths taken below still come
    // out right if the scan reports resolved ones.
    const fs::path home = fs::canonical(dir.path());
    const std::time_t now = std::time(nullptr);
    const std::time_t day = 86400;
    // Together with the list below, each file stands for one rule: a.pdf has a recent visit and a
    // recent change and is reported twice, b.txt counts only as used, c.mp3 only as changed, d.txt
    // is recent but outside the asked folders, and gone.txt is listed without ever being created.
    touch(home / "Documents/a.pdf", now - 2 * day);
    touch(home / "Notes/b.txt", now - 40 * day);  // changed too long ago
    touch(home / "Music/c.mp3", now - day);
    touch(home / "Elsewhere/d.txt", now);
    const fs::path xbel = home / "recently-used.xbel";
    std::ofstream(xbel) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
                        << bookmark(home / "Documents/a.pdf", now - 3600) << bookmark(home / "Notes/b.txt", now - 60)
                        << bookmark(home / "Music/c.mp3", now - 40 * day) << bookmark(home / "Elsewhere/d.txt", now)
                        << bookmark(home / "Documents/gone.txt", now - 7200) << "</xbel>\n";

    auto activity = make_xbel_recent_file_activity(xbel);
    std::vector<Seen> seen;
    // The current time is passed in, so the 30 days are counted from the same instant as the times
    // given to the files.
    bool ok = activity->scan({home / "Documents", home / "Notes", home / "Music"}, static_cast<double>(now),
                             [&](const std::string& path, bool used, double seconds) {
                                 seen.push_back({fs::path(path).lexically_relative(home).string(), used, seconds});
                             });
    ASSERT_TRUE(ok);
    // Three uses and two changes. It is an ASSERT because the checks below index up to seen[4].
    ASSERT_EQ(seen.size(), 5u);
    // Uses, newest first; the visit 40 days ago is too old.
    EXPECT_EQ(seen[0].path, "Notes/b.txt");
    EXPECT_TRUE(seen[0].used);
    EXPECT_EQ(seen[0].seconds, static_cast<double>(now - 60));
    EXPECT_EQ(seen[1].path, "Documents/a.pdf");
    EXPECT_EQ(seen[2].path, "Documents/gone.txt");
    // Changes, newest first; a file that is gone has none.
    EXPECT_EQ(seen[3].path, "Music/c.mp3");
    EXPECT_FALSE(seen[3].used);
    EXPECT_EQ(seen[3].seconds, static_cast<double>(now - day));
    EXPECT_EQ(seen[4].path, "Documents/a.pdf");
    EXPECT_FALSE(seen[4].used);
}

TEST(XbelRecentFileActivity, AMissingListIsNoActivityAndABrokenOneAFailure) {
    testing::TempDir dir;
    int reports = 0;
    auto count = [&](const std::string&, bool, double) { ++reports; };
    EXPECT_TRUE(make_xbel_recent_file_activity(dir.path() / "none.xbel")->scan({dir.path()}, 0, count));
    std::ofstream(dir.path() / "broken.xbel") << "this is not a bookmark file";
    EXPECT_FALSE(make_xbel_recent_file_activity(dir.path() / "broken.xbel")->scan({dir.path()}, 0, count));
    // The same broken list is no failure when no folders are asked for, since there is nothing to
    // report.
    EXPECT_TRUE(make_xbel_recent_file_activity(dir.path() / "broken.xbel")->scan({}, 0, count));
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace kova_desktop::native
