// The login item as a desktop entry in $XDG_CONFIG_HOME/autostart: written
// with this program as its command, removed again, and read back the way
// the session reads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/build_settings.hpp"
#include "native/autostart.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::testing {
namespace {

// Writes, reads and removes the login entry in a temporary config folder, so the real session is
// not touched. One test goes through the service's own enable and disable and inspects the file
// that results; the other writes entries by hand and asks only whether they count as on. Both find
// the file through entry(), which must agree with the path the service uses.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    std::filesystem::path entry() const {
        auto file = home_.path() / "autostart" / build::kIdentifier;
        // Appended, not set with replace_extension, which would drop whatever follows the last dot
        // of the identifier.
        file += ".desktop";
        return file;
    }
    TempDir home_;
    std::unique_ptr<native::Autostart> autostart_ = native::make_xdg_autostart(home_.path());
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(autostart_->is_enabled().value(), false);
    ASSERT_TRUE(autostart_->enable().ok());
    EXPECT_EQ(autostart_->is_enabled().value(), true);
    std::string text = read(entry());
    // Searching backwards from position 0 can match only at the start, so the group header must
    // open the file.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
    auto program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The newlines on both sides make this match a whole line, with the program path in quotes, so
    // extra arguments would fail it.
    EXPECT_NE(text.find("\nExec=\"" + program + "\"\n"), std::string::npos) << text;
    // Enabling twice keeps one entry.
    ASSERT_TRUE(autostart_->enable().ok());
    ASSERT_TRUE(autostart_->disable().ok());
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(autostart_->is_enabled().value(), false);
    // Disabling what is off is no failure.
    EXPECT_TRUE(autostart_->disable().ok());
}

TEST_F(XdgAutostartTest, AnEntryTheDesktopSwitchedOffCountsAsOff) {
    struct Case {
        const char* extra;
        bool on;
    };
    for (const auto& c : {Case{"Hidden=true\n", false}, Case{"X-GNOME-Autostart-enabled=false\n", false},
                          Case{"Hidden=false\n", true}, Case{"", true}}) {
        std::filesystem::create_directories(entry().parent_path());
        // The temporary stream truncates the previous case's file and closes it at the end of the
        // statement, so the next read sees this entry alone.
        std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Kova\nExec=/bin/true\n" << c.extra;
        auto on = autostart_->is_enabled();
        ASSERT_TRUE(on.ok()) << c.extra;
        EXPECT_EQ(*on, c.on) << c.extra;
    }
    std::ofstream(entry()) << "not a desktop entry";
    // A file that cannot be read as an entry is an error, kept apart from an entry that is
    // switched off.
    EXPECT_FALSE(autostart_->is_enabled().ok());
}

}  // namespace
}  // namespace kova_desktop::testing
