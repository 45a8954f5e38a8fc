// Screen capture through the real commands, the real store and the real
// capture folder, with the tools scripted: what is saved, under which name,
// what the screenshot page is told, and how a stop, a cancel or a quit
// reaches the running tool.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "fakes/screen_capture/fake_screen_capture.hpp"
#include "fakes/windows/memory_windows.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/capture/capture_runner.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using utility::capture::CaptureService;
using utility::capture::Stage;

// The fixture keeps a share in the tools, so a test scripts and inspects the very object the app
// runs.
native::Platform platform_with(std::shared_ptr<FakeScreenCapture> tools) {
    native::Platform platform = test_platform();
    platform.screen_capture = std::move(tools);
    return platform;
}

// Each test gets its own data folder, runtime and app. Members are built top to bottom: app_ comes
// last because its constructor takes the runtime, events, windows and tools, and it is destroyed
// first while those are still alive.
class CaptureTest : public ::testing::Test {
protected:
    CaptureTest()
        : app_(runtime_, AppPaths{data_.path() / "data", data_.path() / "config"}, events_, windows_,
               platform_with(tools_)) {
        tools_->set_pictures(data_.path() / "Pictures");
        // The states must be registered before the headless setup runs and before state() or
        // service() is used, since both helpers dereference what the app returns.
        register_early_states(app_);
        register_shell_states(app_);
        EXPECT_TRUE(setup_headless(app_).ok());
        // Set after the setup. With the launcher off, the capture commands used by most tests
        // would be refused at the gate.
        state().launcher_enabled = true;
    }
    // Background jobs may still use the app, so they have to finish before the members are torn
    // down.
    ~CaptureTest() override { runtime_.blocking().wait_idle(); }

    utility::UtilityState& state() { return *app_.state<utility::UtilityState>(); }
    CaptureService& service() { return *app_.state<CaptureService>(); }
    fs::path folder() { return data_.path() / "Pictures" / "Kova Captures"; }

    // Goes through the real gate and waits for the answer. A payload that does not parse becomes
    // an ordinary command error, so callers treat both kinds of failure alike. The label is the
    // window the call claims to come from.
    CommandOutcome call(const std::string& command, const std::string& payload = "{}",
                        const std::string& label = "launcher") {
        auto parsed = json::parse_payload(payload);
        if (!parsed) return CommandError::sentence(parsed.error().message);
        return call_and_wait(app_, CommandCall{command, CommandPayload(std::move(parsed).value()), label, nullptr});
    }
    // Asks through the command, as the screenshot page does. On failure it records the error and
    // returns a null Json, so the test carries on to its own checks.
    Json status(const std::string& label = "launcher") {
        auto outcome = call("capture_status", "{}", label);
        EXPECT_TRUE(outcome.ok()) << error_text(outcome);
        return outcome.ok() ? outcome.json() : Json();
    }
    // Runs main-thread work until `done` holds (at most 10 s).
    bool pump_until(const std::function<bool()>& done) {
        // The test thread plays the main thread: work posted there runs only inside run_pending().
        // The condition is tested after each pass, and the short sleep lets the background threads
        // get on. False means that the time ran out.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            runtime_.main().run_pending();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // A capture is over when it no longer records and has no stage. Its last background jobs may
    // still be running then, and they may post more main-thread work, so the pool is drained first
    // and the posted work run after it. The return value tells only whether the idle state was
    // reached in time.
    bool wait_idle() {
        bool idle = pump_until([this] { return service().menu_state(false).recording == false && !stage(); });
        runtime_.blocking().wait_idle();
        runtime_.main().run_pending();
        return idle;
    }
    // Empty when no capture is under way.
    std::optional<Stage> stage() { return service().snapshot("").stage; }
    // Writes the raw text straight to the store, past any check a command would make, so tests can
    // plant preferences that are malformed.
    void write_preferences(const std::string& text) {
        auto db = state().store.lock();
        ASSERT_TRUE(utility::write_setting(**db, "screenshotPreferences", text).ok());
    }
    // A folder that does not exist counts as empty, because the error code overload gives an end
    // iterator instead of throwing. The names are sorted since directory order is unspecified.
    std::vector<std::string> folder_entries() {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(folder(), ignored)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Gives an empty text for success, so comparing with an expected sentence fails if the command
    // was not refused. Errors that are not plain strings are compared as JSON text.
    std::string error_text(const CommandOutcome& outcome) {
        if (outcome.ok()) return "";
        const Json& v = outcome.error().value;
        return v.is_string() ? v.get<std::string>() : v.dump();
    }

    TempDir data_;
    runtime::Runtime runtime_;
    RecordingEvents events_;
    MemoryWindows windows_;
    std::shared_ptr<FakeScreenCapture> tools_ = std::make_shared<FakeScreenCapture>();
    App app_;
};

TEST_F(CaptureTest, ScreenCaptureIsSavedPrivatelyUnderItsOwnNameAndReported) {
    // The run must be scripted before the start, because the tool is launched in the background
    // soon after the command returns.
    tools_->script(FakeToolRun::saving("PNG-BYTES"));
    auto started = call("capture_start", R"({"mode":"screen","delay":0})");
    ASSERT_TRUE(started.ok()) << error_text(started);
    // capture_start answers before the capture is done, so the result may be read only once the
    // service is idle.
    ASSERT_TRUE(wait_idle());

    auto s = status();
    ASSERT_TRUE(s["latest"].is_string()) << s.dump();
    std::string name = s["latest"];
    // The name holds date, time with dots between its parts, and a 64-bit number as 16 hex digits.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Kova Screenshot \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d-[0-9a-f]{16}\.png)")))
        << name;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{name});  // no temporary folder left behind
    std::ifstream saved(folder() / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "PNG-BYTES");
    struct stat facts {};
    ASSERT_EQ(::stat(folder().c_str(), &facts), 0);
    // Screenshots can show private content, so only the owner may read, write or enter the folder.
    // The mask drops the file type bits from the mode.
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    EXPECT_EQ(s["folder"], folder().string());
    EXPECT_EQ(s["destination"], Json({{"kind", "local"}}));
    EXPECT_EQ(s["stage"], Json(nullptr));
    EXPECT_EQ(s["notice"], "Saved locally. Annotate the screenshot or finish to export it.");
    EXPECT_EQ(s["error"], "");
    // An image can be annotated and has nothing to retry; a finished recording, tested further
    // down, reports the opposite for both.
    EXPECT_EQ(s["canAnnotate"], true);
    EXPECT_EQ(s["canRetry"], false);
    EXPECT_EQ(s["shortcut"], "Super+Shift+R");
    EXPECT_EQ(tools_->log().started, std::vector<native::CaptureKind>{native::CaptureKind::screen});
    EXPECT_FALSE(events_.named("capture-changed").empty());

    // The lock is held to the end of the test, so calls that need the store have to come before
    // it.
    auto db = state().store.lock();
    auto row = (*db)->prepare("SELECT path, size FROM screenshot_recents WHERE name=?1");
    ASSERT_TRUE(row.ok());
    row->bind(1, name);
    ASSERT_TRUE(row->step().value_or(false));
    EXPECT_EQ(row->text(0), (folder() / name).string());
    // "PNG-BYTES" is 9 bytes long.
    EXPECT_EQ(row->integer(1), 9);
}

TEST_F(CaptureTest, StatusKeysComeInTheirOrder) {
    auto outcome = call("capture_status");
    ASSERT_TRUE(outcome.ok());
    // The order is checked in the raw text, since comparing parsed objects need not notice it.
    auto text = outcome.json_text();
    std::vector<std::string> keys{"shortcut", "screenRecordingAllowed", "folder", "destination", "stage", "latest",
                                  "editing", "editingName", "retryEdit", "canAnnotate", "canRetry", "location",
                                  "notice", "error"};
    std::size_t at = 0;
    for (const auto& key : keys) {
        // Each search starts where the last key was found, so a key that comes too early is missed
        // and fails the test. The quotes and colon in the pattern keep "editing" from matching
        // "editingName".
        auto found = text.find("\"" + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found;
    }
}

TEST_F(CaptureTest, ToolRunsWithoutAFileEndAsCancelledOrAsTheirFailure) {
    struct Case {
        std::string mode;
        FakeToolRun run;
        std::string notice;
        std::string error;  // a prefix
    };
    // An area selection that ends without any text counts as a cancel, as does a text with
    // "cancelled" in any letter case. Running out of space is recognised in any case too and has
    // its own sentence. Other texts are trimmed and quoted, so "  cannot open display\n" appears
    // without its spaces and line break.
    const std::vector<Case> cases = {
        {"area", FakeToolRun::failing(""), "Capture cancelled.", ""},
        {"window", FakeToolRun::failing("Selection was CANCELLED by keystroke"),
         "Capture cancelled.", ""},
        {"area", FakeToolRun::failing("write: No Space Left On Device"), "",
         "The capture folder is out of space. Choose another folder or free up space."},
        {"screen", FakeToolRun::failing("  cannot open display\n"), "",
         "macOS did not save the capture. cannot open display ("},
        // A file from a tool that reports failure is not kept.
        {"screen", FakeToolRun::failing("broken", "half"), "",
         "macOS did not save the capture. broken ("},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the checks below.
        SCOPED_TRACE(c.mode + " " + c.run.error_text);
        tools_->script(c.run);
        ASSERT_TRUE(call("capture_start", R"({"mode":")" + c.mode + R"(","delay":0})").ok());
        ASSERT_TRUE(wait_idle());
        auto s = status();
        EXPECT_EQ(s["notice"], c.notice);
        EXPECT_EQ(s["error"].get<std::string>().substr(0, c.error.size()), c.error);
        // A prefix that ends in "(" marks the rows where the sentence goes on with the free space.
        // That number depends on the machine, so only the words after it are checked.
        if (!c.error.empty() && c.error.back() == '(') {
            EXPECT_NE(s["error"].get<std::string>().find(" MiB available in the capture folder.)"), std::string::npos);
        }
        // None of these runs may leave a latest capture or a file, including the last one, whose
        // tool wrote "half" before it failed.
        EXPECT_EQ(s["latest"], Json(nullptr));
        EXPECT_TRUE(folder_entries().empty());
    }
}

TEST_F(CaptureTest, StoppedRecordingIsKeptCopiedAndShownInTheStatusMenu) {
    // Unlike a saving run, this one keeps going until it is interrupted, so the test can look at
    // the state in between.
    tools_->script(FakeToolRun::recording("MOVIE"));
    ASSERT_TRUE(call("capture_start", R"({"mode":"record","delay":0})").ok());
    ASSERT_TRUE(pump_until([this] { return stage() == Stage::recording; }));
    // The menu is updated by main-thread work that can come after the stage change, so it needs a
    // wait of its own before its items are read.
    ASSERT_TRUE(pump_until([this] { return windows_.status_label == "● REC"; }));
    EXPECT_TRUE(windows_.shown["capture-stop"]);
    EXPECT_TRUE(windows_.enabled["capture-stop"]);
    EXPECT_FALSE(windows_.enabled["capture-area"]);

    // Another capture, and the shortcut, start nothing while it records.
    EXPECT_EQ(error_text(call("capture_start", R"({"mode":"screen","delay":3})")),
              "Finish the current capture or upload first.");
    // The delay is checked before the busy state: the same call with 3 seconds is told to finish
    // the current capture, while 4 seconds is refused as a delay.
    EXPECT_EQ(error_text(call("capture_start", R"({"mode":"screen","delay":4})")), "Choose a supported capture delay.");
    EXPECT_NE(error_text(call("capture_start", R"({"mode":"pencil","delay":0})")).find("mode"), std::string::npos);

    ASSERT_TRUE(call("capture_stop").ok());
    // A second stop is accepted but must not interrupt the tool again; the count of one below
    // shows this. Another interrupt could disturb the tool while it finishes the movie.
    ASSERT_TRUE(call("capture_stop").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(tools_->log().interrupts, 1);
    // Just the recording itself was started; the refused calls launched nothing.
    EXPECT_EQ(tools_->log().started.size(), 1u);

    auto s = status();
    std::string name = s["latest"];
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Kova Recording .*-[0-9a-f]{16}\.mov)"))) << name;
    EXPECT_EQ(s["notice"], "Saved and copied to clipboard.");
    EXPECT_EQ(s["canAnnotate"], false);
    EXPECT_EQ(s["canRetry"], true);
    auto copied = tools_->log().copied;
    ASSERT_EQ(copied.size(), 1u);
    // The clipboard receives a file address, not the movie's bytes. rfind with position 0 tests
    // for a prefix, and the spaces of the file name must be escaped as %20.
    EXPECT_EQ(copied[0].rfind("file:///", 0), 0u);
    EXPECT_NE(copied[0].find("Kova%20Recording%20"), std::string::npos);
    // The menu returns to normal by main-thread work as well, so the label is awaited before the
    // items are checked.
    EXPECT_TRUE(pump_until([this] { return windows_.status_label.empty(); }));
    EXPECT_FALSE(windows_.shown["capture-stop"]);
    EXPECT_TRUE(windows_.enabled["capture-area"]);
}

TEST_F(CaptureTest, RecordingThatCannotBeCopiedSaysSo) {
    tools_->set_clipboard_refuses(true);
    // A saving run ends by itself, so no stop is needed. The clipboard refuses, yet the capture
    // still counts as saved and only the notice differs.
    tools_->script(FakeToolRun::saving("MOVIE"));
    ASSERT_TRUE(call("capture_start", R"({"mode":"record","delay":0})").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status()["notice"], "Saved locally. The capture could not be copied.");
}

TEST_F(CaptureTest, CancelDuringTheDelayEndsAtOnceAndNeverStartsTheTool) {
    ASSERT_TRUE(call("capture_start", R"({"mode":"screen","delay":10})").ok());
    // The clock starts just before the cancel. Finishing within 2 seconds shows that the 10-second
    // delay was cut short and not waited out.
    auto before = std::chrono::steady_clock::now();
    utility::capture::cancel_capture(app_);
    ASSERT_TRUE(wait_idle());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    // No run was scripted; a cancel during the countdown must come before any tool is launched.
    EXPECT_TRUE(tools_->log().started.empty());
    EXPECT_EQ(status()["notice"], "Capture cancelled.");
    EXPECT_EQ(status()["error"], "");
}

TEST_F(CaptureTest, ForegroundWhilePreparingOrWhileAnEditorHasTheFocus) {
    EXPECT_FALSE(utility::capture::capture_in_foreground(app_));
    // Reserves the service without starting a tool, which by itself counts as foreground. end()
    // releases it again, so the checks after it depend on the focused window alone.
    ASSERT_TRUE(service().begin_capture().ok());
    EXPECT_TRUE(utility::capture::capture_in_foreground(app_));
    service().end(std::nullopt);

    // Editors are recognised by the prefix "screenshot-": the bare prefix is enough, while
    // "screenshot" without the dash is not an editor.
    for (auto [label, foreground] : std::vector<std::pair<std::string, bool>>{
             {"screenshot-1", true}, {"screenshot-", true}, {"screenshot", false}, {"launcher", false}}) {
        WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(windows_.create(spec).ok());
        ASSERT_TRUE(windows_.focus(label).ok());
        EXPECT_EQ(utility::capture::capture_in_foreground(app_), foreground) << label;
        // Removes window and focus again, so the next label is judged without leftovers.
        windows_.windows.erase(label);
        windows_.focused.reset();
    }
}

TEST_F(CaptureTest, ClosingAWindowEndsItsEditorSessionOnly) {
    service().add_editor_session("screenshot-1", std::make_shared<utility::capture::SavedCapture>());
    // Events may already have been sent by the setup and by adding the session, so the checks
    // compare with this count and not with zero.
    auto before = events_.named("capture-changed").size();
    // No session belongs to this window, so closing it must not send an event. Closing the
    // editor's own window sends exactly one and drops its label.
    utility::capture::close_editor_session(app_, "main");
    EXPECT_EQ(events_.named("capture-changed").size(), before);
    utility::capture::close_editor_session(app_, "screenshot-1");
    EXPECT_EQ(events_.named("capture-changed").size(), before + 1);
    EXPECT_TRUE(service().editor_window_labels().empty());
}

TEST_F(CaptureTest, WindowGates) {
    EXPECT_EQ(error_text(call("capture_status", "{}", "chat")), "Enable Screenshot in the Kova launcher.");
    // The same rule as for the foreground: "screenshot" lacks the dash and is refused, while
    // "screenshot-7" passes as an editor window.
    EXPECT_EQ(error_text(call("capture_status", "{}", "screenshot")), "Enable Screenshot in the Kova launcher.");
    EXPECT_TRUE(call("capture_status", "{}", "screenshot-7").ok());
    // The permission query has a gate of its own. The settings window may ask too, and further
    // down the launcher gets an answer even while the launcher setting is off.
    EXPECT_EQ(call("capture_permission_status", "{}", "desktop-settings").json(), true);
    EXPECT_EQ(error_text(call("capture_permission_status", "{}", "chat")),
              "Manage Screen Recording access in Kova Desktop Settings.");

    state().launcher_enabled = false;
    EXPECT_EQ(error_text(call("capture_status")), "Enable Screenshot in the Kova launcher.");
    EXPECT_EQ(error_text(call("capture_start", R"({"mode":"area","delay":0})")),
              "Enable Screenshot in the Kova launcher.");
    EXPECT_EQ(call("capture_permission_status").json(), true);

    tools_->set_allowed(false);
    EXPECT_EQ(call("capture_permission_status").json(), false);
    EXPECT_EQ(error_text(call("capture_open_permissions")), "Could not open Screen Recording settings.");
}

TEST_F(CaptureTest, SessionThatRefusesScreenReadingFailsTheCapture) {
    tools_->set_allowed(false);
    // The start is accepted although the session refuses. The refusal is found later, in the
    // background, and reaches the user through the status, before any tool is launched.
    ASSERT_TRUE(call("capture_start", R"({"mode":"area","delay":0})").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status()["error"], "macOS denied Screen Recording access for this capture.");
    EXPECT_TRUE(tools_->log().started.empty());
}

TEST_F(CaptureTest, ChosenFolderThatIsGoneFailsAndIsNotCreated) {
    fs::path gone = data_.path() / "gone";
    // A chosen folder is treated differently from the default one: it must already exist. A folder
    // on a drive that is not connected would otherwise be recreated in the wrong place.
    write_preferences(R"({"folder":")" + gone.string() + R"(","destination":{"kind":"local"}})");
    ASSERT_TRUE(call("capture_start", R"({"mode":"screen","delay":0})").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status()["error"], "Your capture folder is unavailable. Reconnect it or choose another folder.");
    EXPECT_EQ(status()["folder"], gone.string());
    EXPECT_FALSE(fs::exists(gone));
    // The launcher is on screen after the failure, where the user can see the error.
    EXPECT_TRUE(windows_.is_visible("launcher"));
    EXPECT_EQ(error_text(call("capture_open_folder")),
              "Your capture folder is unavailable. Reconnect it or choose another folder.");
}

TEST_F(CaptureTest, OpeningTheDefaultFolderCreatesItAndRevealNeedsACapture) {
    // The checked cast gives null if the platform has another opener, and the assertion then ends
    // the test before the pointer is used.
    auto* opener = dynamic_cast<RecordingOpener*>(app_.platform().opener.get());
    ASSERT_NE(opener, nullptr);
    // Has to come first, while the service has no latest capture to reveal.
    EXPECT_EQ(error_text(call("capture_reveal")), "Take a capture first.");
    EXPECT_TRUE(call("capture_open_folder").ok());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(opener->opened(), std::vector<std::string>{folder().string()});
    {
        // The opened folder is one of the launcher's recent files & folders.
        auto db = state().store.lock();
        // The lookup uses the canonical path, in which symbolic links are resolved. The
        // surrounding block releases the store before the capture below needs it.
        auto kind = utility::recents::recent_kind(**db, fs::canonical(folder()).string());
        ASSERT_TRUE(kind.ok()) << kind.error().message;
        EXPECT_EQ(*kind, utility::recents::RecentKind::folder);
    }

    tools_->script(FakeToolRun::saving("x"));
    ASSERT_TRUE(call("capture_start", R"({"mode":"window","delay":0})").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(call("capture_reveal").ok());
    ASSERT_EQ(opener->revealed().size(), 1u);
    // The revealed file is the capture itself, not its folder.
    EXPECT_EQ(opener->revealed()[0].filename().string(), status()["latest"]);
}

TEST_F(CaptureTest, UnreadablePreferencesBlockCaptures) {
    // The key appears twice. Even with equal values the text is refused, since it would be unclear
    // which one counts.
    write_preferences(R"({"folder":null,"folder":null})");
    EXPECT_EQ(error_text(call("capture_status")), "Screenshot preferences could not be read.");
}

// The time in the name goes down to the second, so two quick captures can share it. The hex number
// at the end keeps their names apart.
TEST_F(CaptureTest, TwoCapturesInOneSecondKeepBothFiles) {
    for (int i = 0; i < 2; ++i) {
        tools_->script(FakeToolRun::saving("shot " + std::to_string(i)));
        ASSERT_TRUE(call("capture_start", R"({"mode":"screen","delay":0})").ok());
        ASSERT_TRUE(wait_idle());
    }
    EXPECT_EQ(folder_entries().size(), 2u);
}

TEST_F(CaptureTest, QuitDuringARecordingWaitsForItsSave) {
    // With no capture running, the answer is false and the exit may go ahead at once.
    EXPECT_FALSE(utility::capture::defer_exit_for_capture(app_, 3));  // nothing runs
    tools_->script(FakeToolRun::recording("MOVIE"));
    ASSERT_TRUE(call("capture_start", R"({"mode":"record","delay":0})").ok());
    ASSERT_TRUE(pump_until([this] { return stage() == Stage::recording; }));
    // True tells the caller to hold the exit. The call also ends the recording, as no capture_stop
    // is sent here and yet one interrupt is counted below.
    EXPECT_TRUE(utility::capture::defer_exit_for_capture(app_, 3));
    ASSERT_TRUE(wait_idle());
    // Once the movie is saved, the exit is requested again with the code that was handed in, 3.
    // The request may come after the service is idle, hence another wait.
    EXPECT_TRUE(pump_until([this] { return windows_.exit_requested.has_value(); }));
    EXPECT_EQ(windows_.exit_requested, 3);
    EXPECT_EQ(tools_->log().interrupts, 1);
    EXPECT_EQ(folder_entries().size(), 1u);
}

TEST_F(CaptureTest, QuitDuringTheDelayDoesNotWait) {
    ASSERT_TRUE(call("capture_start", R"({"mode":"screen","delay":10})").ok());
    // During the countdown there is nothing to save, so the exit is not held. The cancel that
    // follows ends the countdown, or the test would have to wait out the 10 seconds.
    EXPECT_FALSE(utility::capture::defer_exit_for_capture(app_, 0));
    utility::capture::cancel_capture(app_);
    ASSERT_TRUE(wait_idle());
}

TEST_F(CaptureTest, MenuActionsFollowTheLauncherSetting) {
    state().launcher_enabled = false;
    // With the launcher off, the action still succeeds but brings up a window instead of a
    // capture. Either of the two windows satisfies the check.
    EXPECT_TRUE(utility::capture::handle_capture_menu_event(app_, "capture-area").ok());
    EXPECT_TRUE(windows_.exists("desktop-settings") || windows_.exists("launcher"));
    EXPECT_TRUE(tools_->log().started.empty());

    state().launcher_enabled = true;
    tools_->script(FakeToolRun::saving("x"));
    // The menu calls it "display" while the tools know it as the screen kind; the check below ties
    // the two together.
    ASSERT_TRUE(utility::capture::handle_capture_menu_event(app_, "capture-display").ok());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(tools_->log().started, std::vector<native::CaptureKind>{native::CaptureKind::screen});
}

TEST_F(CaptureTest, ChoosingAFolderKeepsTheDestinationAndCancellingChangesNothing) {
    write_preferences(R"({"folder":null,"destination":{"kind":"workspace","id":"w1","name":"me@example.com"}})");
    fs::create_directories(folder());
    auto before = events_.named("capture-changed").size();

    // The answer has two levels: an inner empty value means the user cancelled, while a reset of
    // the outer one, used further down, means the dialog gave no answer. The first is a success
    // with null, the second an error.
    windows_.folder_answer = std::optional<std::string>();  // cancelled
    auto cancelled = call("capture_folder");
    ASSERT_TRUE(cancelled.ok()) << error_text(cancelled);
    EXPECT_EQ(cancelled.json(), Json(nullptr));
    EXPECT_EQ(events_.named("capture-changed").size(), before);
    ASSERT_EQ(windows_.folder_dialogs.size(), 1u);
    EXPECT_EQ(windows_.folder_dialogs[0].title, "Save Kova captures in…");
    EXPECT_EQ(windows_.folder_dialogs[0].parent, "launcher");
    // The dialog opens at the folder now in use, which is the default one because the stored
    // folder is null.
    EXPECT_EQ(windows_.folder_dialogs[0].start, folder().string());

    // The dialog answers with a file address; its %20 has to be decoded before the path is stored.
    windows_.folder_answer = std::optional<std::string>("file:///srv/team%20shots");
    ASSERT_TRUE(call("capture_folder").ok());
    auto s = status();
    EXPECT_EQ(s["folder"], "/srv/team shots");
    // Only the folder may change. The destination is stored in the same text and has to survive
    // the rewrite.
    EXPECT_EQ(s["destination"], Json({{"kind", "workspace"}, {"id", "w1"}, {"name", "me@example.com"}}));
    EXPECT_GT(events_.named("capture-changed").size(), before);
    EXPECT_FALSE(fs::exists("/srv/team shots"));  // chosen, not created

    windows_.folder_answer = std::optional<std::string>("sftp://host/shots");
    EXPECT_EQ(error_text(call("capture_folder")), "Choose a local folder.");
    windows_.folder_answer.reset();  // the dialog goes without an answer
    EXPECT_EQ(error_text(call("capture_folder")), "Folder selection interrupted.");
    // Neither the remote address nor the lost answer replaced the folder chosen before.
    EXPECT_EQ(status()["folder"], "/srv/team shots");
}

TEST(CaptureFolderChoice, OnlyLocalFoldersWithTextNames) {
    using utility::capture::local_folder_path;
    struct Case {
        std::string location;
        std::string path_or_error;
    };
    // An empty host and "localhost" both mean this machine; any other host is refused. "%2" is a
    // broken escape and fails as a location. "%00" and "%FF" decode to a zero byte and to a byte
    // that is not UTF-8 by itself, so they get the sentence about the name.
    const std::vector<Case> cases = {
        {"file:///home/u/Shots", "/home/u/Shots"},
        {"file://localhost/home/u/My%20Shots", "/home/u/My Shots"},
        {"/home/u/plain", "/home/u/plain"},
        {"file://server/share", "Choose a local folder."},
        {"smb://server/share", "Choose a local folder."},
        {"file:///bad%2", "Choose a local folder."},
        {"relative/dir", "Choose a local folder."},
        {"file:///a%00b", "Choose a folder whose name is valid text."},
        {"file:///%FF", "Choose a folder whose name is valid text."},
    };
    for (const auto& c : cases) {
        auto got = local_folder_path(c.location);
        // A row holds either the expected path or the expected sentence, so one comparison covers
        // success and failure.
        EXPECT_EQ(got.ok() ? *got : got.error().message, c.path_or_error) << c.location;
    }
}

TEST(CapturePreferences, ReadingTheStoredText) {
    using utility::capture::parse_preferences;
    // Spelled-out defaults and an empty object must read the same: no folder and a local
    // destination.
    auto same = parse_preferences(R"({"folder":null,"destination":{"kind":"local"}})");
    auto empty = parse_preferences("{}");
    ASSERT_TRUE(same.ok() && empty.ok());
    EXPECT_EQ(same->folder, empty->folder);
    EXPECT_EQ(same->destination, empty->destination);

    // The keys are out of order, one is unknown and the endpoint is empty. Writing the result back
    // gives a fixed key order, drops the unknown key and keeps the empty endpoint.
    auto s3 = parse_preferences(
        R"({"destination":{"endpoint":"","region":"eu-1","bucket":"b","kind":"s3","extra":1},"folder":"/x"})");
    ASSERT_TRUE(s3.ok());
    EXPECT_EQ(utility::capture::serialize_preferences(*s3),
              R"({"folder":"/x","destination":{"kind":"s3","bucket":"b","region":"eu-1","endpoint":""}})");

    // One fault per text: a relative folder, a folder that is not text, an unknown kind, a
    // workspace without a name, a repeated key, an array instead of an object, and no JSON at all.
    // They share one sentence.
    for (const char* bad : {R"({"folder":"relative/dir"})", R"({"folder":1})", R"({"destination":{"kind":"ftp"}})",
                            R"({"destination":{"kind":"workspace","id":"w"}})", R"({"a":1,"a":2})", "[]", "nope"}) {
        EXPECT_EQ(parse_preferences(bad).error().message, "Screenshot preferences could not be read.") << bad;
    }
}

TEST(CaptureNames, FinalNamesAndMovesNeverReplaceAFile) {
    using utility::capture::final_capture_name;
    // Mode and second are equal, so the names can differ only by the number in the last argument.
    auto a = final_capture_name(utility::capture::Mode::area, 1700000000, 1);
    auto b = final_capture_name(utility::capture::Mode::area, 1700000000, 2);
    EXPECT_NE(a, b);
    // The number is padded to 16 hex digits: 1 becomes fifteen zeros and a 1, and ~0ull, with all
    // 64 bits set, becomes sixteen f's. Recordings end in .mov instead of .png.
    EXPECT_TRUE(a.ends_with("-0000000000000001.png")) << a;
    EXPECT_TRUE(final_capture_name(utility::capture::Mode::record, 0, ~0ull).ends_with("-ffffffffffffffff.mov"));

    TempDir dir;
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the move.
    std::ofstream(dir.path() / "new") << "new";
    std::ofstream(dir.path() / "old") << "old";
    // The move returns an errno value, 0 for success. An existing target gives EEXIST and keeps
    // its content; the second move can use the same source, so the failed one left it in place.
    EXPECT_EQ(utility::capture::move_without_replacing(dir.path() / "new", dir.path() / "old"), EEXIST);
    std::ifstream kept(dir.path() / "old");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    EXPECT_EQ(utility::capture::move_without_replacing(dir.path() / "new", dir.path() / "fresh"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

TEST(CaptureFailures, OutOfSpaceWinsOverTheToolsText) {
    TempDir dir;
    // A used-up quota is treated like a full disk, although the tool's text does not speak of
    // space.
    EXPECT_EQ(utility::capture::describe_tool_failure("Disk quota exceeded", dir.path()),
              "The capture folder is out of space. Choose another folder or free up space.");
    EXPECT_EQ(utility::capture::capture_folder_error("Could not write to the capture folder", ENOSPC),
              "The capture folder is out of space. Choose another folder or free up space.");
    // Any other error number keeps the given sentence and adds the system's text for it, while
    // ENOSPC above replaces the sentence altogether.
    EXPECT_EQ(utility::capture::capture_folder_error("Could not write to the capture folder", EACCES),
              "Could not write to the capture folder. Permission denied");
    // The tool's text is trimmed to "x". The folder does not exist, so there is no free space to
    // report and the part in brackets is left out.
    EXPECT_EQ(utility::capture::describe_tool_failure(" x ", dir.path() / "missing"),
              "macOS did not save the capture. x");
}

}  // namespace
}  // namespace kova_desktop::testing
