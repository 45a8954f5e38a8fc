// The real platform service through kova-invoke: desktop entries of a
// fixture data folder, their icons from the icon theme, and a launch that a
// stub program records.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base64.hpp"
#include "png_fixture.hpp"
#include "support/invoke.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Runs the program as a user would, against a made-up set of desktop entries, and checks listing,
// icons and launching. SetUp writes the entries, an icon theme and a home folder below one
// temporary folder, and env() points the program at them. The calls share one data folder, so the
// launcher setting and the use count carry over from one call to the next and their order matters.
// A launch is seen through the log that the stub program writes.
void write_png(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    auto png = testing::black_png(width, height);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

class InstalledApps : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path share = dir.path() / "share";
        fs::path apps = share / "applications";
        fs::create_directories(apps / "vendor");
        fs::create_directories(share / "icons/hicolor/48x48/apps");
        fs::create_directories(dir.path() / "home");
        // The system's MIME database, which image loading needs, without the
        // system's applications.
        fs::create_directories(dir.path() / "system");
        fs::create_directory_symlink("/usr/share/mime", dir.path() / "system/mime");
        // The theme needs its index to name the 48x48/apps folder, or the lookup by icon name
        // would not find the image in it.
        write_text(share / "icons/hicolor/index.theme",
                   "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
        // Twice as wide as high, so the square size checked later cannot simply be the source's.
        write_png(share / "icons/hicolor/48x48/apps/kova-test-editor.png", 64, 32);
        const std::string exec = std::string("Exec=") + KOVA_LAUNCH_RECORDER + " --from-entry %U\n";
        // Every entry gets the same Exec line, added last and so still inside the [Desktop Entry]
        // group. The entries differ just in what body sets.
        auto entry = [&](const fs::path& file, const std::string& body) {
            write_text(file, "[Desktop Entry]\nType=Application\n" + body + exec);
        };
        entry(apps / "org.example.Zeta.desktop", "Name=Zeta Editor\nGenericName=Text Editor\nIcon=kova-test-editor\n");
        entry(apps / "vendor/alpha.desktop", "Name=alpha tool\n");
        entry(apps / "Beta.desktop", "Name=Beta\nIcon=no-such-icon\n");
        // This entry and the next are valid apart from their flags, so their absence from the list
        // is due to Hidden and NoDisplay.
        entry(apps / "hidden.desktop", "Name=Hidden one\nHidden=true\n");
        entry(apps / "nodisplay.desktop", "Name=Not shown\nNoDisplay=true\n");
    }

    // The data folders replace the system's own, so applications installed on the machine stay out
    // of the list. The system folder offers nothing but the MIME database.
    std::vector<std::string> env() const {
        return {"XDG_DATA_DIRS=" + (dir.path() / "share").string() + ":" + (dir.path() / "system").string(), "XDG_DATA_HOME=" + (dir.path() / "home/data").string(),
                "HOME=" + (dir.path() / "home").string(), "KOVA_TEST_LAUNCH_LOG=" + (dir.path() / "launches").string()};
    }

    TempDir dir;
};

TEST_F(InstalledApps, ListedSortedWithIconsAndLaunchedFromTheCatalogue) {
    fs::path data = dir.path() / "kova";
    auto enable = testing::invoke(data, {"utility_update_settings", R"({"input":{"launcherEnabled":true}})"}, env());
    ASSERT_EQ(enable.status, 0) << enable.err;

    auto listed = testing::invoke(data, {"--settled", "launcher_apps"}, env());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Json apps = listed.last()["ok"];
    // Fatal, because the lines below index all three entries.
    ASSERT_EQ(apps.size(), 3u) << apps.dump();
    // The order ignores case: compared byte by byte, "alpha tool" would come after "Zeta Editor".
    EXPECT_EQ(apps[0]["name"], "alpha tool");
    EXPECT_EQ(apps[1]["name"], "Beta");
    EXPECT_EQ(apps[2]["name"], "Zeta Editor");
    const Json& zeta = apps[2];
    EXPECT_EQ(zeta["path"], (dir.path() / "share/applications/org.example.Zeta.desktop").string());
    EXPECT_EQ(zeta["bundleId"], "org.example.Zeta");
    EXPECT_EQ(zeta["aliases"], Json::array({"Text Editor", "Zeta", "Zeta Editor", "org.example.Zeta"}));
    // The subfolder becomes part of the id, joined with a dash: vendor/alpha.desktop gives
    // vendor-alpha.
    EXPECT_EQ(apps[0]["bundleId"], "vendor-alpha");
    // An icon name that the theme does not have gives null, and the entry is still listed.
    EXPECT_EQ(apps[1]["icon"], nullptr);

    const std::string prefix = "data:image/png;base64,";
    std::string icon = zeta["icon"];
    ASSERT_EQ(icon.rfind(prefix, 0), 0u);
    auto png = decode_base64_strict(icon.substr(prefix.size()));
    ASSERT_TRUE(png);
    fs::path decoded = dir.path() / "icon.png";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // png_size reads it.
    std::ofstream(decoded, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    EXPECT_EQ(testing::png_size(decoded.string()), std::make_pair(40u, 40u));

    std::string path = zeta["path"];
    auto opened = testing::invoke(data, {"--settled", "launcher_open", R"({"input":{"path":")" + path + R"("}})"}, env());
    ASSERT_EQ(opened.status, 0) << opened.err << opened.raw.back();
    EXPECT_EQ(opened.events_named("utility-apps-changed") >= 1, true);
    bool recorded = false;
    // The launched program runs on its own, so its log may appear after the call has returned. The
    // wait is at most about five seconds, 200 × 25 ms.
    for (int i = 0; i < 200 && !recorded; ++i) {
        // Comparing the whole text also shows a single launch and that %U, with no files to open,
        // added no argument.
        recorded = read_text(dir.path() / "launches") == "launched --from-entry\n";
        if (!recorded) std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(recorded) << read_text(dir.path() / "launches");

    auto again = testing::invoke(data, {"--settled", "launcher_apps"}, env());
    ASSERT_EQ(again.status, 0);
    // The count was stored by the launch and read by a later call; Zeta keeps its place in the
    // list despite it.
    EXPECT_EQ(again.last()["ok"][2]["uses"], 1);

    // Only catalogue entries are launched: a made-up entry file is refused.
    fs::path stray = dir.path() / "stray.desktop";
    // A well-formed entry with a working Exec line, so the refusal can only come from its being
    // outside the catalogue.
    write_text(stray, "[Desktop Entry]\nType=Application\nName=Stray\nExec=" + std::string(KOVA_LAUNCH_RECORDER) +
                          " stray\n");
    auto refused =
        testing::invoke(data, {"--settled", "launcher_open", R"({"input":{"path":")" + stray.string() + R"("}})"}, env());
    EXPECT_EQ(refused.last()["error"], "Application is no longer indexed");
}

}  // namespace
}  // namespace kova_desktop::utility
