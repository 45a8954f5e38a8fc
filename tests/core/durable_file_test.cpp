/*
 * Checks the durable file write on a real temporary folder: what is written, whether an existing
 * file is kept or replaced, which mode the file ends up with, and what remains after a failure.
 * The tests write through write_file_durably, then read back the content and the mode. Listing the
 * folder as well shows whether a temporary file was left beside the target.
 */
#include "core/durable_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace kova_desktop {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that zero bytes and line ends come back unchanged.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DurableFile, WritesAPrivateFileAndLeavesNothingElse) {
    testing::TempDir dir;
    const auto file = dir.path() / "a.png";
    // The length is passed because the text holds a zero byte, at which a plain C string would
    // end: 4 + 1 + 11 = 16 bytes.
    const std::string bytes("\x89PNG\0with a zero", 16);
    auto written = write_file_durably(file, bytes, ExistingFile::keep);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, DurableWrite::written);
    EXPECT_EQ(read(file), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // A new file is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.png"});
}

TEST(DurableFile, KeepNeverReplacesReplaceDoes) {
    testing::TempDir dir;
    const auto file = dir.path() / "state.json";
    std::ofstream(file) << "before";
    auto kept = write_file_durably(file, "after", ExistingFile::keep);
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    // Keeping an existing file is a success with its own answer, so a caller must look at the
    // value to learn whether its bytes were written.
    EXPECT_EQ(*kept, DurableWrite::kept_existing);
    EXPECT_EQ(read(file), "before");
    auto replaced = write_file_durably(file, "after", ExistingFile::replace);
    ASSERT_TRUE(replaced.ok()) << replaced.error().message;
    EXPECT_EQ(*replaced, DurableWrite::written);
    EXPECT_EQ(read(file), "after");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(DurableFile, AReplacedFileKeepsItsMode) {
    testing::TempDir dir;
    const auto file = dir.path() / "calendar.ics";
    // chmod sets the mode exactly, without the umask, and the check covers the special bits as
    // well. A replacement that simply took the 0600 of a new file would fail for 0644 and 0640.
    for (mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0600}}) {
        std::ofstream(file) << "before";
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(write_file_durably(file, "after", ExistingFile::replace).ok());
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(read(file), "after");
    }
}

TEST(DurableFile, FailuresLeaveNoTemporaryFile) {
    testing::TempDir dir;
    auto missing = write_file_durably(dir.path() / "no-such-folder" / "a.png", "x", ExistingFile::keep);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No such file or directory");

    // A folder in the way of the rename.
    fs::create_directories(dir.path() / "taken");
    // The target is a folder, so the failure comes at the last step, when the temporary file
    // already exists and has to be removed.
    auto blocked = write_file_durably(dir.path() / "taken", "x", ExistingFile::replace);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "failed to persist temporary file: Is a directory");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace kova_desktop
