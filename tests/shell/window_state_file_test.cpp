/*
 * Checks which window labels are kept, that their states survive a write and a read, and how the
 * reader treats malformed entries, broken files and a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "main/window_state_file.hpp"

namespace kova_desktop {
namespace {

std::filesystem::path temp_file(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("kova-window-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

TEST(WindowState, KeepsOnlyTheNamedLabels) {
    // Matching is exact: a capital letter or an added digit is no match.
    for (const char* kept : {"main", "chat", "launcher", "workspace", "downloads"}) EXPECT_TRUE(keeps_window_state(kept));
    for (const char* other : {"updates", "desktop-settings", "screenshot-1", "Main", "launcher2", ""})
        EXPECT_FALSE(keeps_window_state(other)) << other;
}

TEST(WindowState, WritesAndReadsBackKeptWindowsOnly) {
    auto file = temp_file("round-trip.json");
    SavedWindows windows = {{"main", {10, 20, 1040, 760, false}},
                            {"workspace", {-5, 0, 1280, 800, true}},
                            {"updates", {1, 1, 100, 100, false}}};
    ASSERT_TRUE(write_window_states(file, windows).ok());
    auto read = read_window_states(file);
    ASSERT_TRUE(read.ok());
    // The map passed to the writer still had updates, so dropping it here shows that it was lost
    // on the way through the file.
    windows.erase("updates");
    EXPECT_EQ(*read, windows);
}

TEST(WindowState, SkipsMalformedEntriesAndRefusesBrokenFiles) {
    auto file = temp_file("mixed.json");
    // Only chat is well formed: main has width 0, launcher has x as text and downloads is an
    // array. The temporary stream closes at the end of the statement, so the text is written
    // before the read.
    std::ofstream(file) << R"({"main": {"x": 1, "y": 2, "width": 0, "height": 5},
        "chat": {"x": 1, "y": 2, "width": 300, "height": 200},
        "launcher": {"x": "1", "y": 2, "width": 300, "height": 200},
        "downloads": [1, 2, 3]})";
    auto read = read_window_states(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->size(), 1u);
    EXPECT_EQ(read->at("chat"), (SavedWindow{1, 2, 300, 200, false}));

    // A repeated key makes the whole file an error, while a missing file reads without one.
    std::ofstream(file) << R"({"main": {"x": 1, "x": 2}})";
    EXPECT_FALSE(read_window_states(file).ok());
    EXPECT_TRUE(read_window_states(temp_file("missing.json")).ok());
}

}  // namespace
}  // namespace kova_desktop
