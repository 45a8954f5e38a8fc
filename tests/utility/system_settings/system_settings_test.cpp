// The launcher's settings destinations: the catalogue built from the
// installed settings panels (GNOME Settings panels and KDE modules), its
// order and search words, and opening a destination. The last test runs
// the real program on desktop entries of a test data folder, with a
// settings application that records how it was started.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/settings_panels/recording_settings_panels.hpp"
#include "support/invoke.hpp"
#include "support/test_app.hpp"
#include "utility/system_settings/system_settings_catalog.hpp"

namespace kova_desktop::testing {
namespace {

using Desktop = native::SettingsPanel::Desktop;
using native::SettingsPanel;

// Deliberately not in id order, so a test sees whether the catalogue sorts. Two desktops offer a
// panel named Accessibility; their ids keep them apart.
const std::vector<SettingsPanel> kPanels = {
    {Desktop::gnome, "universal-access", "Accessibility"},
    {Desktop::gnome, "sound", "Sound"},
    {Desktop::kde, "kcm_access", "Accessibility"},
    {Desktop::gnome, "display", "Displays"},
    {Desktop::kde, "kcm_autostart", "Autostart"},
};

struct Launcher {
    // Must stay declared before t: members are initialised in declaration order, and t is built
    // from options(panels).
    std::shared_ptr<RecordingSettingsPanels> panels;
    TestApp t;
    explicit Launcher(std::vector<SettingsPanel> installed = kPanels)
        : panels(std::make_shared<RecordingSettingsPanels>(std::move(installed))), t(options(panels)) {}
    // Static because it runs while t is still being constructed, and so cannot depend on a
    // finished Launcher.
    static TestAppOptions options(std::shared_ptr<RecordingSettingsPanels> panels) {
        TestAppOptions options;
        options.platform.settings_panels = std::move(panels);
        return options;
    }
    CommandOutcome list() { return t.call("launcher_system_settings", "{}", "launcher"); }
    // The id goes through Json, so quotes or backslashes in it are escaped.
    CommandOutcome open(const std::string& id) { return t.call("launcher_open_system_setting", Json{{"id", id}}.dump(), "launcher"); }
};

TEST(SystemSettingsCatalog, ListsTheInstalledPanelsByIdWithTheirSearchWords) {
    Launcher l;
    auto listed = l.list();
    ASSERT_TRUE(listed.ok()) << error_text(listed);
    const Json expected = Json::parse(R"([
        {"id":"display","name":"Displays","keywords":["displays","monitor","monitors","screen resolution","external display"],"detail":"System Settings"},
        {"id":"kcm_access","name":"Accessibility","keywords":[],"detail":"System Settings"},
        {"id":"kcm_autostart","name":"Autostart","keywords":["login items","login items & extensions","startup apps","open at login"],"detail":"System Settings"},
        {"id":"sound","name":"Sound","keywords":["sound","volume","audio output"],"detail":"System Settings"},
        {"id":"universal-access","name":"Accessibility","keywords":[],"detail":"System Settings"}
    ])");
    // Array order counts here. The rows are sorted by id, not by name or desktop: kcm_access comes
    // before kcm_autostart, and the two Accessibility panels are not next to each other.
    EXPECT_EQ(listed.json(), expected);
    // Built once: a second list reads the panels no more.
    ASSERT_TRUE(l.list().ok());
    // The count is 1 after two list calls.
    EXPECT_EQ(l.panels->listings(), 1);
}

TEST(SystemSettingsCatalog, APanelListedTwiceKeepsTheLaterEntry) {
    auto catalog = utility::build_system_settings_catalog(
        {{Desktop::gnome, "sound", "Sound"}, {Desktop::gnome, "", "Nameless"}, {Desktop::gnome, "sound", "Audio"}});
    // Three entries become one: the panel with an empty id is left out, and the second "sound"
    // replaces the first.
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog.at("sound").name, "Audio");
}

TEST(SystemSettingsCatalog, NoPanelsInstalledIsAnEmptyList) {
    Launcher l(std::vector<SettingsPanel>{});
    // Nothing installed is an ordinary answer, an empty array; opening a panel is what fails.
    EXPECT_EQ(l.list().json(), Json::array());
    EXPECT_EQ(error_text(l.open("sound")), "Unknown System Settings destination");
}

TEST(SystemSettingsCatalog, OpensTheChosenPanelEvenBeforeTheListWasAskedFor) {
    Launcher l;
    // No list call comes first, so opening has to build the catalogue itself.
    EXPECT_EQ(l.open("kcm_access").json(), Json(nullptr));
    // The caller gives just the id, and the full panel reaches the desktop side. Its desktop value
    // is what tells a KDE module from a GNOME panel.
    EXPECT_EQ(l.panels->opened(), (std::vector<SettingsPanel>{{Desktop::kde, "kcm_access", "Accessibility"}}));
    // "Sound" is the display name. Ids match exactly, including case, so only "sound" would do.
    EXPECT_EQ(error_text(l.open("Sound")), "Unknown System Settings destination");
    // The unknown id was refused before it reached the panels: the count is still 1.
    EXPECT_EQ(l.panels->opened().size(), 1u);
    // From here the recorder fails to open panels, and its message must reach the caller
    // unchanged.
    l.panels->refuse("The settings application is not installed.");
    EXPECT_EQ(error_text(l.open("sound")), "The settings application is not installed.");
}

// The real program: desktop entries of a test data folder, and a settings
// application on PATH that writes down its arguments.
TEST(SystemSettingsOnTheDesktop, ListsTheFixturePanelsAndOpensOneThroughTheSettingsApplication) {
    TempDir home;
    const auto bin = home.path() / "bin";
    const auto record = home.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    // Both settings applications get a stub, so the record shows which one was chosen.
    for (const char* name : {"gnome-control-center", "systemsettings"}) {
        std::ofstream stub(bin / name);
        // The script appends the name it was started under and its arguments as one line.
        // KOVA_TEST_OPENED is expanded when the script runs, so it must be in the environment
        // passed below.
        stub << "#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" >> \"$KOVA_TEST_OPENED\"\n";
        // Closing writes the buffered text out. Linux also refuses to execute a file that is still
        // open for writing.
        stub.close();
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    // XDG_DATA_DIRS and XDG_DATA_HOME steer the search for desktop entries away from the machine's
    // own panels. The stub folder comes first on PATH, ahead of any real settings application; the
    // system folders stay for the tools the script uses.
    const std::vector<std::string> env = {
        "XDG_DATA_DIRS=" KOVA_SOURCE_DIR "/tests/fixtures/settings_panels",
        "XDG_DATA_HOME=" + (home.path() / "data").string(),
        "PATH=" + bin.string() + ":/usr/bin:/bin",
        "KOVA_TEST_OPENED=" + record.string(),
    };
    auto run = invoke_calls(home.path() / "app",
                            {{"launcher_system_settings", ""}, {"launcher_open_system_setting", R"({"id":"universal-access"})"}}, env);
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 2u) << run.err;
    std::vector<std::string> ids;
    for (const auto& row : answers[0].at("ok")) ids.push_back(row.at("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"kcm_access", "sound", "universal-access"}));
    EXPECT_EQ(answers[0]["ok"][2]["name"], "Accessibility");
    // The answer reports the launch and does not wait for the application to finish.
    EXPECT_EQ(answers[1], Json({{"ok", nullptr}})) << run.err;
    // The settings application runs on its own; wait for what it wrote.
    std::string opened;
    // Up to 1000 rounds of 20 ms, about 20 seconds, ending as soon as a line is there. The file is
    // opened anew each round because it may not exist yet.
    for (int i = 0; i < 1000 && opened.empty(); ++i) {
        std::ifstream in(record);
        std::getline(in, opened);
        if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The GNOME id went to gnome-control-center and not to systemsettings, with the panel id as
    // its sole argument.
    EXPECT_EQ(opened, "gnome-control-center universal-access");
}

}  // namespace
}  // namespace kova_desktop::testing
