// Opening with the desktop's default applications, on a system where none
// is set up: the failure names what is missing and what to do.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "native/application_index.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::native {
namespace {

// Every folder the desktop looks in for applications and default choices is
// empty, so nothing is installed and nothing is chosen. Each test runs in a
// process of its own, so GIO first reads these.
class NoApplications : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
            auto path = home_.path() / name;
            std::filesystem::create_directories(path);
            ::setenv(name, path.c_str(), 1);
        }
        ::setenv("XDG_CURRENT_DESKTOP", "", 1);
    }
    testing::TempDir home_;
};

TEST_F(NoApplications, AFolderWithoutAFileManagerSaysToInstallOne) {
    auto folder = home_.path() / "Projects";
    std::filesystem::create_directories(folder);
    auto opened = make_system_application_index()->open("file://" + folder.string());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message,
              "no file manager is installed to open folders. Install a file manager, or choose a default application "
              "for folders in your desktop's settings.");
}

TEST_F(NoApplications, AWebAddressWithoutABrowserSaysToInstallOne) {
    auto opened = make_system_application_index()->open("https://example.com/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message,
              "no web browser is set up to open web addresses. Install a browser, or choose a default browser in "
              "your desktop's settings.");
}

}  // namespace
}  // namespace kova_desktop::native
