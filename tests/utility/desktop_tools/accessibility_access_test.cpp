// The chooser's window list and the accessibility it depends on: without a
// reachable accessibility bus the list answers what to enable and no helper
// session is prepared; asking for access opens the desktop's accessibility
// panel where one is installed, and otherwise needs the user's yes.

#include <gtest/gtest.h>

#include "fakes/accessibility/fake_accessibility_bus.hpp"
#include "fakes/agent_desktop/fake_helper.hpp"
#include "fakes/settings_panels/recording_settings_panels.hpp"
#include "support/test_app.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using Desktop = native::SettingsPanel::Desktop;

constexpr const char* kEnableAccessibility =
    "Enable Kova in System Settings → Privacy & Security → Accessibility, then refresh windows.";

struct Chooser {
    std::shared_ptr<FakeAccessibilityBus> accessibility;
    std::shared_ptr<RecordingSettingsPanels> panels;
    FakeHelper helper;
    TestApp t;
    Chooser(bool reachable, std::vector<native::SettingsPanel> installed)
        : accessibility(std::make_shared<FakeAccessibilityBus>(reachable)),
          panels(std::make_shared<RecordingSettingsPanels>(std::move(installed))),
          t(options(accessibility, panels)) {
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        t.app().state<utility::desktop_tools::DesktopTools>()->running_program = helper.running_program();
        helper.script_notes_window();
    }
    static TestAppOptions options(std::shared_ptr<FakeAccessibilityBus> accessibility,
                                  std::shared_ptr<RecordingSettingsPanels> panels) {
        TestAppOptions options;
        options.platform.accessibility = std::move(accessibility);
        options.platform.settings_panels = std::move(panels);
        return options;
    }
};

TEST(AccessibilityAccess, WithoutTheBusTheListSaysWhatToEnableAndStartsNoHelper) {
    Chooser c(false, {});
    EXPECT_EQ(error_text(c.t.call("utility_desktop_windows", "{}", "chat")), kEnableAccessibility);
    EXPECT_TRUE(c.helper.calls().empty());
    // Once the bus is there, the same chooser lists the windows.
    c.accessibility->set_reachable(true);
    auto listed = c.t.call("utility_desktop_windows", "{}", "chat");
    ASSERT_TRUE(listed.ok()) << error_text(listed);
    EXPECT_EQ(listed.json().size(), 1u);
}

TEST(AccessibilityAccess, OpensTheDesktopsAccessibilityPanel) {
    for (const auto& panel : {native::SettingsPanel{Desktop::gnome, "universal-access", "Accessibility"},
                              native::SettingsPanel{Desktop::kde, "kcm_access", "Accessibility"}}) {
        Chooser c(false, {{Desktop::gnome, "sound", "Sound"}, panel});
        EXPECT_EQ(c.t.call("utility_request_paste_access", "{}", "chat").json(), Json(nullptr)) << panel.module;
        EXPECT_EQ(c.panels->opened(), std::vector<native::SettingsPanel>{panel});
        EXPECT_FALSE(c.accessibility->toolkit_accessibility_enabled());
    }
}

TEST(AccessibilityAccess, WithoutAPanelNothingIsSwitchedOnUnasked) {
    // Headless, the question cannot be put: nothing is switched on.
    Chooser c(false, {{Desktop::gnome, "sound", "Sound"}});
    EXPECT_EQ(error_text(c.t.call("utility_request_paste_access", "{}", "chat")), "There is no window system to ask in.");
    EXPECT_TRUE(c.panels->opened().empty());
    EXPECT_FALSE(c.accessibility->toolkit_accessibility_enabled());
}

TEST(AccessibilityAccess, WithTheBusThereIsNothingToOpen) {
    Chooser c(true, {{Desktop::gnome, "universal-access", "Accessibility"}});
    EXPECT_EQ(c.t.call("utility_request_paste_access", "{}", "chat").json(), Json(nullptr));
    EXPECT_TRUE(c.panels->opened().empty());
}

}  // namespace
}  // namespace kova_desktop::testing
