// The launcher and chat windows, the focus hand-off and start at login,
// against windows, focus and autostart kept in memory: which window shows,
// which page is pending, where focus goes back, and what the check item says.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>
#include <string>

#include "fakes/autostart/memory_autostart.hpp"
#include "fakes/windows/memory_windows.hpp"
#include "fakes/window_focus/scripted_window_focus.hpp"
#include "connection/session_memory.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/shortcuts/launcher_actions.hpp"
#include "utility/status_item/start_at_login.hpp"
#include "utility/status_item/status_item.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using utility::LauncherPage;

// Drives the launcher either through call(), which passes the command gate with a window label, or
// by calling the utility functions directly, and then reads the result from the fakes. A showing
// goes through three of them: windows_ holds what is visible and focused, events_ what the front
// end was told, and focus_ which outside window was active and which one got focus back. The tests
// also write to these fakes to play the user or the window manager, so the active window must be
// set before the launcher is shown. State carried between showings, such as the pending page, the
// previous pid and the learning session, lives in UtilityState.
const std::int32_t kSelf = static_cast<std::int32_t>(::getpid());
constexpr std::int32_t kEditorPid = 4242;
constexpr std::uint64_t kEditorWindow = 0x1400007;

// Fills in just the label. Visibility is not part of it, so the tests mark the window visible
// themselves after creating it.
WindowSpec shown_spec(std::string label) {
    WindowSpec spec;
    spec.label = std::move(label);
    return spec;
}

// Starts from the common test platform and replaces two services. The fixture keeps its own shared
// pointers to both, so a test can script them while the application is using them.
native::Platform platform_with(std::shared_ptr<ScriptedWindowFocus> focus, std::shared_ptr<MemoryAutostart> autostart) {
    native::Platform platform = test_platform();
    platform.window_focus = std::move(focus);
    platform.autostart = std::move(autostart);
    return platform;
}

class LauncherWindowTest : public ::testing::Test {
protected:
    LauncherWindowTest()
        : app_(runtime_, AppPaths{data_.path() / "data", data_.path() / "config"}, events_, windows_,
               platform_with(focus_, autostart_)) {
        register_early_states(app_);
        register_shell_states(app_);
        // A fatal ASSERT cannot be used in a constructor, because it returns from the function, so
        // a failed setup is recorded here and the test body still runs.
        EXPECT_TRUE(setup_headless(app_).ok());
        // Most behaviour here needs the launcher on; tests of the disabled case switch it off
        // again themselves.
        state().launcher_enabled = true;
    }

    // Dereferences without a check, so it is valid only once setup has registered the state.
    utility::UtilityState& state() { return *app_.state<utility::UtilityState>(); }

    // Runs a command as if the window with this label had sent it, and waits for the outcome. A
    // payload that does not parse comes back as a sentence error without reaching the gate, so a
    // typing mistake in a test looks like a refused command.
    CommandOutcome call(const std::string& command, const std::string& payload = "{}",
                        const std::string& label = "main") {
        auto parsed = json::parse_payload(payload);
        if (!parsed) return CommandError::sentence(parsed.error().message);
        return call_and_wait(app_, CommandCall{command, CommandPayload(std::move(parsed).value()), label, nullptr});
    }

    // Returns a copy, so the lock is released before the next showing, which may have to replace
    // the session.
    std::string learning_session() {
        auto session = state().learning_session.lock();
        return **session;
    }
    // Counts from the start of the fixture, setup included; a test that wants only later events
    // must take a reading first and compare against it.
    std::size_t count(const std::string& event) { return events_.named(event).size(); }

    TempDir data_;
    runtime::Runtime runtime_;
    RecordingEvents events_;
    MemoryWindows windows_;
    // Both shared fakes need their initialisers to run before app_, whose construction passes them
    // into the platform. That is why app_ is declared last, which also makes it the first to be
    // destroyed.
    std::shared_ptr<ScriptedWindowFocus> focus_ = std::make_shared<ScriptedWindowFocus>();
    std::shared_ptr<MemoryAutostart> autostart_ = std::make_shared<MemoryAutostart>();
    App app_;
};

TEST_F(LauncherWindowTest, OpensOverOtherWindowsOnItsPageAndTellsItsFrontEnd) {
    ASSERT_TRUE(call("utility_show_launcher").ok());
    ASSERT_TRUE(windows_.exists("launcher"));
    const auto& spec = windows_.windows["launcher"].spec;
    EXPECT_EQ(spec.url, "index.html?surface=launcher&pane=root");
    EXPECT_EQ(spec.title, "Kova Launcher");
    EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(900, 640));
    EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(760, 520));
    EXPECT_TRUE(spec.keep_above);
    EXPECT_TRUE(spec.panel);
    EXPECT_TRUE(spec.centred);
    EXPECT_TRUE(spec.transparent);
    EXPECT_TRUE(windows_.is_visible("launcher"));
    EXPECT_TRUE(windows_.is_focused("launcher"));
    EXPECT_TRUE(state().launcher_shown);
    EXPECT_EQ(count("utility-open"), 1u);

    auto taken = call("utility_take_launcher_page", "{}", "launcher");
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(taken.json()["page"], "root");
    EXPECT_TRUE(taken.json()["startedMs"].is_number_integer());
    // Taking the page consumes the request, so a second take answers null.
    EXPECT_EQ(call("utility_take_launcher_page", "{}", "launcher").json(), Json(nullptr));
}

TEST_F(LauncherWindowTest, TurnedOnTheLauncherIsBuiltHiddenAndShownFirstOnItsFirstOpening) {
    state().launcher_enabled = false;
    // Preparing with the launcher off succeeds but builds nothing.
    ASSERT_TRUE(utility::prepare_launcher_window(app_).ok());
    EXPECT_FALSE(windows_.exists("launcher"));
    // Turning the setting on is enough to build the window. It stays hidden and no utility-open is
    // sent, since nothing has been opened yet.
    ASSERT_TRUE(call("utility_update_settings", R"({"input": {"launcherEnabled": true}})").ok());
    ASSERT_TRUE(windows_.exists("launcher"));
    EXPECT_FALSE(windows_.is_visible("launcher"));
    EXPECT_EQ(count("utility-open"), 0u);

    // The window is up before the focus it came from is read.
    std::vector<bool> up_when_read;
    // The hook notes the visibility at the moment focus is read. The expected list holds a single
    // true, so it checks both the order and that the focus is read once for this opening.
    focus_->on_read = [&] { up_when_read.push_back(windows_.is_visible("launcher")); };
    focus_->set_active(kEditorWindow, kEditorPid);
    ASSERT_TRUE(call("utility_show_launcher").ok());
    EXPECT_EQ(up_when_read, std::vector<bool>{true});
    // The creation list still has one entry: the first opening shows the prepared window and does
    // not build another.
    EXPECT_EQ(windows_.created, std::vector<std::string>{"launcher"});
    EXPECT_TRUE(windows_.is_focused("launcher"));
    EXPECT_EQ(count("utility-open"), 1u);
    EXPECT_EQ(state().previous_pid.load(), kEditorPid);
}

TEST_F(LauncherWindowTest, WhileDisabledTheDesktopSettingsOpenInstead) {
    state().launcher_enabled = false;
    ASSERT_TRUE(call("utility_show_launcher").ok());
    EXPECT_FALSE(windows_.exists("launcher"));
    EXPECT_TRUE(windows_.exists("desktop-settings"));
    // It keeps no placement of its own, so every first show is in the
    // middle of the screen rather than wherever the window manager has room.
    const auto& spec = windows_.windows["desktop-settings"].spec;
    EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(700, 560));
    EXPECT_TRUE(spec.centred);
    EXPECT_EQ(count("utility-open"), 0u);
}

TEST_F(LauncherWindowTest, PagesWithoutAPaneShowTheLauncherThenFail) {
    // These two pages return an error, yet the window is already up and the request recorded by
    // then. A caller must not take the failure to mean that nothing happened.
    for (auto page : {LauncherPage::workspace, LauncherPage::capturearea}) {
        auto shown = utility::show_launcher(app_, page);
        ASSERT_FALSE(shown.ok());
        EXPECT_EQ(shown.error().message, "This shortcut does not open a pane.");
        EXPECT_TRUE(windows_.is_visible("launcher"));
    }
    // Each failed opening still told the front end.
    EXPECT_EQ(count("utility-open"), 2u);
    // Only the later request is pending.
    auto taken = utility::take_launcher_page(app_, "launcher");
    ASSERT_TRUE(taken.ok() && taken->has_value());
    EXPECT_EQ((*taken)->page, LauncherPage::capturearea);
}

TEST_F(LauncherWindowTest, OpeningAPageCountsTheToolItStandsFor) {
    struct Case {
        LauncherPage page;
        std::string tool;  // empty: no tool is counted
    };
    const std::vector<Case> cases = {
        {LauncherPage::root, ""},
        {LauncherPage::screenshot, ""},
        {LauncherPage::textbox, "textbox"},
        {LauncherPage::draw, "draw"},
        {LauncherPage::screenshotsettings, "settings"},
        {LauncherPage::settings, "settings"},
        {LauncherPage::reopenscreenshot, "reopenscreenshot"},
        {LauncherPage::clipboard, "clipboard"},
        {LauncherPage::chat, "chat"},
        {LauncherPage::links, "links"},
        {LauncherPage::calculator, "calculator"},
    };
    // Reads the counts through the command, as the front end would see them, keyed by tool id.
    auto uses = [&] {
        std::map<std::string, std::int64_t> out;
        Json commands = call("launcher_commands").json();
        for (const auto& tool : commands) out[tool["id"].get<std::string>()] = tool["uses"].get<std::int64_t>();
        return out;
    };
    for (const auto& c : cases) {
        auto before = uses();
        ASSERT_TRUE(utility::show_launcher(app_, c.page).ok()) << utility::page_name(c.page);
        auto after = uses();
        // The whole map is compared, so counting a second tool by mistake fails as well. For
        // example, screenshotsettings and settings both raise the settings count by one, while
        // root leaves every count as it was.
        if (!c.tool.empty()) ++before[c.tool];
        EXPECT_EQ(after, before) << utility::page_name(c.page);
    }
}

TEST_F(LauncherWindowTest, TheLinksChordAndTheMenuCountTheirPagesUse) {
    ASSERT_TRUE(utility::run_launcher_action(app_, LauncherPage::links).ok());
    // Hidden in between, so both runs start from a hidden launcher and the count of 2 stands for
    // two separate openings.
    ASSERT_TRUE(utility::hide_launcher(app_).ok());
    ASSERT_TRUE(utility::run_launcher_action(app_, LauncherPage::links).ok());
    utility::handle_utility_menu_event(app_, "launcher-settings");
    Json commands = call("launcher_commands").json();
    // The positions in the command list are part of the check: links is at index 2 and settings at
    // index 10, and reordering the list breaks these lines.
    EXPECT_EQ(commands[2]["id"], "links");
    EXPECT_EQ(commands[2]["uses"], 2);
    EXPECT_EQ(commands[10]["id"], "settings");
    EXPECT_EQ(commands[10]["uses"], 1);
}

TEST_F(LauncherWindowTest, TheWorkspaceFromTheLauncherCountsMailUnderItsAlias) {
    // Taken before the first opening, so that learning events sent earlier do not count.
    std::size_t learning_before = count("utility-learning-changed");
    // The alias is trimmed and put in lower case before it is stored: the query at the end finds
    // it as 'mail'.
    ASSERT_TRUE(call("utility_show_workspace", R"({"alias":" Mail "})").ok());
    windows_.windows.erase("workspace");  // closed meanwhile: opened afresh
    auto again = call("utility_show_workspace");
    ASSERT_TRUE(again.ok()) << again.error().value.dump();
    EXPECT_TRUE(windows_.exists("workspace"));
    Json mail = call("launcher_commands").json()[9];
    EXPECT_EQ(mail["id"], "mail");
    // Both openings count as a use, with or without an alias, but only the one with an alias sends
    // a learning change, so the event count rises by one.
    EXPECT_EQ(mail["uses"], 2);
    EXPECT_EQ(count("utility-learning-changed"), learning_before + 1);
    // The lock is taken after the last command and held to the end of the test, since the prepared
    // statement works on the locked connection.
    auto db = state().store.lock();
    auto pending = (*db)->prepare("SELECT count(*) FROM launcher_shortcuts WHERE query='mail' AND path='kova:mail'");
    ASSERT_TRUE(pending.ok());
    // An aggregate query without grouping gives exactly one row, even when nothing matches, so the
    // step must be true and the count itself carries the result.
    ASSERT_TRUE(pending->step().value());
    EXPECT_EQ(pending->integer(0), 1);
}

TEST_F(LauncherWindowTest, OnlyTheLauncherTakesItsPage) {
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::clipboard).ok());
    auto taken = call("utility_take_launcher_page", "{}", "chat");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().value, "Only the launcher can consume its shortcut.");
    // The refused take from the chat window left the request in place, so the launcher still
    // receives it.
    EXPECT_EQ(call("utility_take_launcher_page", "{}", "launcher").json()["page"], "clipboard");
}

TEST_F(LauncherWindowTest, ANewLearningSessionStartsOnlyWhenTheLauncherWasHidden) {
    std::string first = learning_session();
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    std::string opened = learning_session();
    EXPECT_NE(opened, first);
    EXPECT_EQ(opened.size(), 32u);
    // The launcher is already showing, so asking for another page keeps the session; hiding it and
    // showing it again gives a new one.
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::chat).ok());
    EXPECT_EQ(learning_session(), opened);
    ASSERT_TRUE(utility::hide_launcher(app_).ok());
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    EXPECT_NE(learning_session(), opened);
}

TEST_F(LauncherWindowTest, HidingGivesFocusBackToTheOtherApplication) {
    focus_->set_active(kEditorWindow, kEditorPid);
    ASSERT_TRUE(call("utility_show_launcher").ok());
    // From here the focus fake reports this process. If the second opening recorded that, the
    // editor would be forgotten and the hide below would have nowhere outside to return to.
    focus_->set_active(0x2200003, kSelf);  // the launcher has the focus now
    // A second opening while it shows remembers nothing new.
    ASSERT_TRUE(call("utility_show_launcher").ok());
    ASSERT_TRUE(call("utility_hide", "{}", "launcher").ok());
    EXPECT_FALSE(windows_.is_visible("launcher"));
    EXPECT_EQ(count("utility-hidden"), 1u);
    ASSERT_EQ(focus_->restored().size(), 1u);
    EXPECT_EQ(focus_->restored()[0].window, kEditorWindow);
    EXPECT_EQ(focus_->restored()[0].pid, kEditorPid);
    // Giving the focus back does not clear the remembered pid.
    EXPECT_EQ(state().previous_pid.load(), kEditorPid);
}

TEST_F(LauncherWindowTest, AWindowThatHidesItsProcessIsStillGivenFocusBack) {
    // The pid is reported as 0, so the window id alone has to be enough to remember the editor and
    // restore it.
    focus_->set_active(kEditorWindow, 0);
    ASSERT_TRUE(call("utility_show_launcher").ok());
    ASSERT_TRUE(utility::hide_launcher_restoring_focus(app_).ok());
    ASSERT_EQ(focus_->restored().size(), 1u);
    EXPECT_EQ(focus_->restored()[0].window, kEditorWindow);
}

TEST_F(LauncherWindowTest, HidingGivesFocusBackToOurOwnWindowWhileItShows) {
    ASSERT_TRUE(windows_.create(shown_spec("workspace")).ok());
    windows_.windows["workspace"].visible = true;
    windows_.focused = "workspace";
    // The active window belongs to this process, so the showing has to remember it by its label in
    // windows_. The way back then goes through windows_ and leaves the list in focus_ empty.
    focus_->set_active(0x2200001, kSelf);
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    ASSERT_TRUE(utility::hide_launcher_restoring_focus(app_).ok());
    EXPECT_TRUE(windows_.is_focused("workspace"));
    EXPECT_TRUE(focus_->restored().empty());

    // Closed in the meantime: nothing is focused, and that is no failure.
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    // The workspace got its focus back above, so the second showing started from it again. Hiding
    // it now leaves the remembered label pointing at a window that is no longer on screen.
    windows_.windows["workspace"].visible = false;
    ASSERT_TRUE(utility::hide_launcher_restoring_focus(app_).ok());
    EXPECT_FALSE(windows_.focused.has_value());
}

TEST_F(LauncherWindowTest, OverOurOwnWindowThatTakesNoFocusBackNothingOlderGetsIt) {
    focus_->set_active(kEditorWindow, kEditorPid);
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    // A plain hide gives no focus back, so the editor is still remembered when the next showing
    // begins.
    ASSERT_TRUE(utility::hide_launcher(app_).ok());

    // The desktop-settings window never takes the focus back; the editor
    // remembered before must not get it (nor a paste) either.
    ASSERT_TRUE(windows_.create(shown_spec("desktop-settings")).ok());
    windows_.windows["desktop-settings"].visible = true;
    windows_.focused = "desktop-settings";
    focus_->set_active(0x2200009, kSelf);
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    ASSERT_TRUE(utility::hide_launcher_restoring_focus(app_).ok());
    EXPECT_TRUE(focus_->restored().empty());
    // The showing over the settings window replaced the editor's pid with our own, so the older
    // target is really gone and not merely passed over.
    EXPECT_EQ(state().previous_pid.load(), kSelf);
}

TEST_F(LauncherWindowTest, NoActiveWindowRecordsNothing) {
    focus_->set_active(kEditorWindow, kEditorPid);
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    ASSERT_TRUE(utility::hide_launcher(app_).ok());
    // A window id of 0 means that nothing is active. Unlike a window of our own, this leaves the
    // earlier target in place, so the editor is still the one restored.
    focus_->set_active(0, 0);
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    ASSERT_TRUE(utility::hide_launcher_restoring_focus(app_).ok());
    // One entry although the launcher was hidden twice: only the restoring hide hands the focus
    // back.
    ASSERT_EQ(focus_->restored().size(), 1u);
    EXPECT_EQ(focus_->restored()[0].pid, kEditorPid);
}

TEST_F(LauncherWindowTest, HidingALauncherThatWasNeverOpenedSucceedsQuietly) {
    // There is no window to hide, so the command succeeds without an event and without touching
    // the focus.
    ASSERT_TRUE(call("utility_hide").ok());
    EXPECT_EQ(count("utility-hidden"), 0u);
    EXPECT_TRUE(focus_->restored().empty());
}

TEST_F(LauncherWindowTest, LosingFocusHidesTheLauncherOnlyOnceHandedOffAndNotInTheWay) {
    ASSERT_TRUE(utility::show_launcher(app_, LauncherPage::root).ok());
    // Imitates the window manager: no window of ours is focused, and the launcher is marked as
    // having lost focus. It runs again before each attempt, so no case depends on what an earlier
    // dismissal did to the mark.
    auto lose_focus = [&] {
        windows_.focused.reset();
        utility::set_launcher_focus_lost(app_, true);
    };

    // Not handed off yet (the application was never active): it stays.
    lose_focus();
    utility::dismiss_unfocused_launcher(app_);
    EXPECT_TRUE(windows_.is_visible("launcher"));

    // Handed off once the application is active, then focus goes elsewhere.
    windows_.focused = "launcher";
    utility::hand_off_launcher_activation(app_);
    // The hand-off clears launcher_shown while the window stays visible, so the flag does not tell
    // whether the launcher is on screen.
    EXPECT_FALSE(state().launcher_shown);

    auto* session = app_.state<connection::SessionMemory>();
    // From here on the launcher may be dismissed, and each block sets one reason to keep it open,
    // then clears it again. Without the clearing, a later case could pass because of the earlier
    // reason.
    session->unlocking() = true;
    lose_focus();
    utility::dismiss_unfocused_launcher(app_);
    EXPECT_TRUE(windows_.is_visible("launcher"));
    session->unlocking() = false;

    windows_.windows["launcher"].fullscreen = true;
    lose_focus();
    utility::dismiss_unfocused_launcher(app_);
    EXPECT_TRUE(windows_.is_visible("launcher"));
    windows_.windows["launcher"].fullscreen = false;

    // A folder dialog, file chooser or drop-down list of its own has the focus.
    windows_.windows["launcher"].dialog_attached = true;
    lose_focus();
    utility::dismiss_unfocused_launcher(app_);
    EXPECT_TRUE(windows_.is_visible("launcher"));
    windows_.windows["launcher"].dialog_attached = false;

    // With every reason cleared, the same steps hide the window. The single event shows that none
    // of the refused attempts announced a hide.
    lose_focus();
    utility::dismiss_unfocused_launcher(app_);
    EXPECT_FALSE(windows_.is_visible("launcher"));
    EXPECT_EQ(count("utility-hidden"), 1u);
}

TEST_F(LauncherWindowTest, TheChatWindowOpensOnAConversation) {
    struct Case {
        std::string id;
        bool ok;
    };
    // The order matters. The two refused ids come first and create no window, so the first
    // accepted one, conv_1-A, is the id that ends up in the address. The limit sits between 120
    // characters, accepted, and 121, refused; an empty id is allowed.
    for (const auto& c : {Case{std::string(121, 'a'), false}, Case{"a/b", false}, Case{"conv_1-A", true},
                          Case{"", true}, Case{std::string(120, 'z'), true}}) {
        auto shown = call("utility_show_chat", Json{{"input", {{"conversationId", c.id}}}}.dump());
        EXPECT_EQ(shown.ok(), c.ok) << c.id;
        if (!c.ok) {
            EXPECT_EQ(shown.error().value, "Invalid conversation");
        }
    }
    // Created once, told the conversation every time.
    ASSERT_EQ(windows_.created, std::vector<std::string>{"chat"});
    // The address keeps the id the window was created with; later conversations reach the open
    // window through the event.
    EXPECT_EQ(windows_.windows["chat"].spec.url, "index.html?surface=chat&conversation=conv_1-A");
    auto told = events_.named("utility-conversation");
    // Three of the five ids were accepted, so index 1 is the empty one, which is still announced.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[1], Json({{"conversationId", ""}}));
    EXPECT_TRUE(windows_.is_focused("chat"));
    ASSERT_TRUE(call("utility_hide_chat").ok());
    EXPECT_FALSE(windows_.is_visible("chat"));

    state().launcher_enabled = false;
    // The id x is well formed, so this refusal comes from the launcher being off.
    EXPECT_EQ(call("utility_show_chat", R"({"input": {"conversationId": "x"}})").error().value,
              "Enable Launcher in Desktop settings");
}

TEST_F(LauncherWindowTest, StartAtLoginFollowsTheServiceInSettingsAndCheckItem) {
    ASSERT_TRUE(windows_.status_item.has_value());
    EXPECT_EQ(windows_.status_item->id, "kova-utility");
    // The check item starts out matching the autostart service, which is off in a fresh fake.
    EXPECT_FALSE(windows_.checked.at("start-at-login"));

    auto updated = call("utility_update_settings", R"({"input": {"launchAtLogin": true}})");
    ASSERT_TRUE(updated.ok()) << updated.error().value;
    EXPECT_EQ(call("utility_settings").json()["launchAtLogin"], true);
    // Changing the setting also updates the menu, so the check item does not wait for a click or a
    // restart.
    EXPECT_TRUE(windows_.checked.at("start-at-login"));

    ASSERT_TRUE(call("utility_update_settings", R"({"input": {"launchAtLogin": false}})").ok());
    EXPECT_EQ(call("utility_settings").json()["launchAtLogin"], false);
    EXPECT_FALSE(windows_.checked.at("start-at-login"));
}

TEST_F(LauncherWindowTest, ARefusedLoginItemShowsADialogAndTheRealState) {
    autostart_->refuse = "The session refused.";
    windows_.checked["start-at-login"] = true;  // the click toggled the item
    utility::handle_utility_menu_event(app_, "start-at-login");
    ASSERT_EQ(windows_.messages.size(), 1u);
    EXPECT_EQ(windows_.messages[0].first, "Couldn’t change Start Kova at Login");
    EXPECT_EQ(windows_.messages[0].second, "The session refused.");
    // The mark set by the click is taken back, because the service is still off.
    EXPECT_FALSE(windows_.checked.at("start-at-login"));
    EXPECT_EQ(count("utility-settings-changed"), 0u);

    autostart_->refuse.reset();
    // The first click's mark was undone, so it is set again to play a second click, this time with
    // a service that accepts.
    windows_.checked["start-at-login"] = true;
    utility::handle_utility_menu_event(app_, "start-at-login");
    EXPECT_TRUE(autostart_->is_enabled().value());
    // The successful change is announced exactly once, with a null payload; the refused one added
    // nothing.
    EXPECT_EQ(events_.named("utility-settings-changed"), std::vector<Json>{Json(nullptr)});
}

TEST_F(LauncherWindowTest, TheStopRecordingItemHeadsTheStatusMenu) {
    ASSERT_TRUE(windows_.status_item.has_value());
    ASSERT_FALSE(windows_.status_item->entries.empty());
    EXPECT_EQ(windows_.status_item->entries.front().id, "capture-stop");
    EXPECT_EQ(windows_.status_item->entries.front().label, "Stop and Save Recording");
}

TEST_F(LauncherWindowTest, MenuEntriesActOrDoNothing) {
    // An unknown id is ignored and does not raise a dialog.
    utility::handle_utility_menu_event(app_, "some-future-entry");
    EXPECT_TRUE(windows_.messages.empty());
    utility::handle_utility_menu_event(app_, "launcher");
    EXPECT_TRUE(windows_.is_visible("launcher"));

    // Launcher settings while the launcher is off: the desktop settings, no dialog.
    ASSERT_TRUE(utility::hide_launcher(app_).ok());
    state().launcher_enabled = false;
    utility::handle_utility_menu_event(app_, "launcher-settings");
    EXPECT_TRUE(windows_.exists("desktop-settings"));
    EXPECT_TRUE(windows_.messages.empty());

    // This handler does not act on quit: the exit counter in windows_ stays at zero.
    utility::handle_utility_menu_event(app_, "quit");
    EXPECT_EQ(windows_.exit_requested, 0);
}

}  // namespace
}  // namespace kova_desktop::testing
