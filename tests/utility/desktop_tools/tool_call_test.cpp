// Desktop tool calls against the scripted helper: the checks, the approval
// of every action, the writes-stopped flag, the fresh look after each call
// and the activity the user sees.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <spawn.h>

#include <mutex>
#include <thread>

#include "fakes/agent_desktop/fake_helper.hpp"
#include "utility/desktop_tools/tool_call.hpp"
#include "utility/png_fixture.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;
using namespace std::chrono_literals;
using testing::FakeHelper;

// One row of the helper's window list. The app and process id can be set so that the Reminders
// tests can point it at a process that really runs.
Json listed(const std::string& app = "Notes", std::uint32_t pid = 501) {
    return {{"id", "w-12"}, {"app_name", app}, {"title", "Todo"}, {"pid", pid}, {"process_instance", "abc"},
            {"accessible", true}};
}

// A complete helper reply for window w-12. The references in the children must carry the same
// snapshot id, or rendering drops them.
Json snapshot(const std::string& id, Json children, const std::string& app = "Notes") {
    return FakeHelper::ok({{"app", app},
                           {"window", {{"id", "w-12"}, {"title", "Todo"}}},
                           {"snapshot_id", id},
                           {"tree", {{"role", "window"}, {"children", std::move(children)}}},
                           {"complete", true}});
}

Json button(const std::string& name, const std::string& ref) {
    return {{"role", "button"}, {"name", name}, {"ref_id", ref}, {"available_actions", {"click"}}};
}

// Builds a turn with one selected window and a helper that answers every step of a plain click, so
// a test scripts again only what it wants to be different.
class ToolCallTest : public ::testing::Test {
protected:
    void SetUp() override { start("Notes", 501); }

    void start(const std::string& app, std::uint32_t pid) {
        auto prepared = prepare_desktop_session(helper.running_program());
        ASSERT_TRUE(prepared) << prepared.error().message;
        // The target is made from the same row the helper lists, so the check that the window is
        // unchanged passes until a test changes the script.
        auto window = listed_window_target(json::decode<ListedWindow>(listed(app, pid)).value(), 1);
        ASSERT_TRUE(window);
        target = *window;
        turn = std::make_unique<DesktopTurn>();
        turn->session = *prepared;
        turn->request_id = "req-1";
        turn->approvals = approvals;
        // A call may name just the windows in this map; it names them by target_id, not by the
        // helper's w-12.
        turn->windows.emplace(target.target_id, target);
        // One scripted reply serves repeated runs of a command, which matters because the window
        // is checked again on each call.
        helper.script("list-windows", {FakeHelper::ok(Json::array({listed(app, pid)}))});
        helper.script("snapshot", {snapshot("s1", {button("Send", "@s1:e1")}, app)});
        auto png = dir.path() / "window.png";
        auto bytes = testing::black_png(200, 100);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        helper.script("screenshot", {{{"stdout", R"({"ok":true})"}, {"copy_to_last_argument", png.string()}}});
        helper.script("click", {FakeHelper::ok(nullptr)});
    }

    Json act(const std::string& action = "click", const std::string& ref = "@s1:e1") {
        return {{"window", target.target_id}, {"action", action}, {"ref", ref}};
    }
    Json read() { return {{"window", target.target_id}}; }

    // Runs a call; `answer` is what the user says to an approval (nothing: no answer).
    Result<Json> call(const std::string& id, const std::string& name, const Json& arguments,
                      std::optional<bool> answer = true) {
        // Runs a call and records each activity it reports. The lock is needed because some tests
        // read the activities from a second thread while the call is waiting.
        return execute_desktop_tool_call(*turn, id, name, arguments, [&](const ActivityInput& input) -> Status {
            std::lock_guard lock(mutex);
            activities.push_back(desktop_activity(input));
            // Answers from inside the report, on the calling thread. This works because the
            // approval is already registered when the "approval" activity is sent; otherwise there
            // would be nothing to resolve and the call would wait on.
            if (input.status == "approval" && answer)
                answered.push_back(resolve_desktop_approval(*approvals, "req-1", input.call_id, *answer));
            return {};
        });
    }
    std::vector<std::string> statuses() {
        std::vector<std::string> out;
        for (const auto& a : activities) out.push_back(a["status"]);
        return out;
    }
    // Leaves out the commands that just look at windows. An empty result therefore means that
    // nothing was sent to the app.
    std::vector<std::vector<std::string>> action_lines() {
        std::vector<std::vector<std::string>> out;
        for (auto& line : helper.command_lines())
            if (line[0] != "list-windows" && line[0] != "snapshot" && line[0] != "screenshot") out.push_back(line);
        return out;
    }

    testing::TempDir dir;
    FakeHelper helper;
    std::shared_ptr<DesktopApprovals> approvals = std::make_shared<DesktopApprovals>();
    DesktopWindow target;
    std::unique_ptr<DesktopTurn> turn;
    std::mutex mutex;
    std::vector<Json> activities;
    std::vector<Status> answered;
};

// A read needs no approval: the statuses go straight from running to done.
TEST_F(ToolCallTest, ASnapshotReadsTheWindowAndKeepsItsReferences) {
    auto value = call("c1", "desktop_snapshot", read());
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["window"], target.target_id);
    EXPECT_EQ((*value)["elements"][0]["ref"], "@s1:e1");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"running", "done"}));
    EXPECT_EQ(activities[0]["summary"], "Reading the selected window\u2026");
    EXPECT_EQ(activities[0]["window"], "Notes \u00b7 Todo");
    EXPECT_EQ(activities[1]["summary"], "Window inspected");
    // The picture goes to the user's activity as a data URL.
    EXPECT_EQ(activities[1]["image"].get<std::string>().rfind("data:image/jpeg;base64,", 0), 0u);
    // Stored under the window's id; an action may name just the references found here.
    EXPECT_EQ(turn->refs[target.target_id], (std::map<std::string, std::string>{{"@s1:e1", "Send"}}));
    EXPECT_TRUE(action_lines().empty());
}

// Follows one action from approval to the fresh look, with the answer coming from another thread
// as it would from a user interface.
TEST_F(ToolCallTest, AnApprovedActionIsSentOnceAndTheWindowReadAgain) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    // The window looks different after the click, so the new name and reference prove that it was
    // read again.
    helper.script("snapshot", {snapshot("s2", {button("Sent", "@s2:e4")})});
    activities.clear();
    // The user answers from another thread while the call waits.
    std::thread user([&] {
        // Looks for the approval up to 500 times with 10 milliseconds between, about 5 seconds.
        // The lock is held just for the look, so the call can add its activities in between.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (!activities.empty() && activities.back()["status"] == "approval") break;
            }
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(resolve_desktop_approval(*approvals, "req-1", "c2", true));
        // An approval can be used once; a second answer finds nothing waiting.
        EXPECT_EQ(resolve_desktop_approval(*approvals, "req-1", "c2", true).error().message,
                  "This approval is no longer pending.");
    });
    // Without an answer here the callback leaves the approval open for the thread above.
    auto value = call("c2", "desktop_act", act(), std::nullopt);
    user.join();
    ASSERT_TRUE(value) << value.error().message;
    // The "--" ends the options, so a reference or value that starts with a dash cannot be read as
    // one.
    EXPECT_EQ(action_lines(), (std::vector<std::vector<std::string>>{{"click", "--timeout-ms", "4000", "--", "@s1:e1"}}));
    // The control appears by the name stored with its reference, so the user approves "Send" and
    // not an opaque reference.
    EXPECT_EQ((*value)["action"], "click \"Send\"");
    EXPECT_EQ((*value)["verification"], "Inspect the fresh window elements to confirm the intended effect.");
    EXPECT_EQ((*value)["elements"][0]["ref"], "@s2:e4");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"running", "approval", "done"}));
    EXPECT_EQ(activities[1]["summary"], "click \"Send\"");
    EXPECT_FALSE(activities[1].contains("focusesWindow"));
    EXPECT_EQ(activities[2]["summary"], "click \"Send\" \u00b7 window inspected");
    EXPECT_FALSE(turn->writes_stopped);
    // The old reference is gone with its snapshot.
    auto stale = call("c3", "desktop_act", act());
    // The refusal is a normal value with ok false, which the model can read and react to. The
    // fresh look replaced the s1 references with those of s2.
    EXPECT_EQ(*stale, (Json{{"ok", false}, {"error", "This control is outside the latest snapshot of the selected window."}}));
}

// The default answer is yes, so the third call is refused because of the earlier decline and not
// for lack of approval. Reading stays possible so that the model can look at the current state.
TEST_F(ToolCallTest, ADeclinedActionStopsLaterWritesOfTheMessageButNotReads) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    auto declined = call("c2", "desktop_act", act(), false);
    EXPECT_EQ(*declined, (Json{{"ok", false}, {"error", "You declined this desktop action."}}));
    EXPECT_TRUE(action_lines().empty());
    EXPECT_EQ(activities.back()["status"], "error");
    auto stopped = call("c3", "desktop_act", act());
    EXPECT_EQ((*stopped)["error"],
              "Desktop writes stopped for this message. Inspect the current state before starting another action.");
    EXPECT_TRUE(call("c4", "desktop_snapshot", read())->contains("elements"));
    EXPECT_TRUE(action_lines().empty());
}

// The helper failed after the command was sent, so the app may or may not have acted. The error
// says so, and later writes stop to prevent the same action from happening twice.
TEST_F(ToolCallTest, AFailedActionCommandMakesDeliveryUncertain) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    helper.script("set-value", {FakeHelper::fail("TIMEOUT")});
    auto value = call("c2", "desktop_act", {{"window", target.target_id}, {"action", "set-value"}, {"ref", "@s1:e1"}, {"value", "a \"b\""}});
    EXPECT_EQ((*value)["error"], "The app did not report completion in time. (TIMEOUT) Delivery is uncertain. Inspect "
                                 "the window before retrying.");
    // The helper gets the value with its quotation marks as typed, while the summary shows it
    // escaped inside quotes.
    EXPECT_EQ(action_lines(), (std::vector<std::vector<std::string>>{
                                  {"set-value", "--timeout-ms", "4000", "--", "@s1:e1", "a \"b\""}}));
    // The last activity is the error; the one before it is the approval the user saw.
    EXPECT_EQ(activities[activities.size() - 2]["summary"], "set-value \"Send\" with \"a \\\"b\\\"\"");
    EXPECT_TRUE(turn->writes_stopped);
}

// Most refusals are values with ok false. A window that was not selected is a real error of the
// call instead, which is why that check reads error().
TEST_F(ToolCallTest, RefusedCallsAndArguments) {
    // Before any snapshot no control may be named.
    EXPECT_EQ((*call("a1", "desktop_act", act()))["error"],
              "This control is outside the latest snapshot of the selected window.");
    // Unknown keys are refused rather than ignored.
    EXPECT_EQ((*call("a2", "desktop_snapshot", {{"window", target.target_id}, {"extra", 1}}))["error"],
              "Invalid desktop read arguments.");
    EXPECT_EQ((*call("a3", "desktop_act", {{"window", target.target_id}, {"action", "click"}}))["error"],
              "Invalid desktop action arguments.");
    EXPECT_EQ((*call("a4", "desktop_act", act("drag")))["error"], "Unsupported desktop action or value.");
    EXPECT_EQ((*call("a5", "desktop_click", read()))["error"], "Unsupported desktop tool.");
    EXPECT_EQ(call("a6", "desktop_snapshot", {{"window", 12}}).error().message,
              "That window was not selected for this turn.");
    // The window's check comes first: a changed window is not touched.
    helper.script("list-windows", {FakeHelper::ok(Json::array())});
    EXPECT_EQ((*call("a7", "desktop_snapshot", read()))["error"],
              "The selected window changed or closed. Select it again.");
    EXPECT_TRUE(action_lines().empty());
}

// An id must be 1 to 120 characters long and new within the message, and a message gets 12 calls.
TEST_F(ToolCallTest, CallIdsAreLimitedPerMessage) {
    helper.script("list-windows", {FakeHelper::ok(Json::array())});  // every call fails fast
    EXPECT_EQ(call(std::string(121, 'x'), "desktop_snapshot", read()).error().message,
              "Duplicate or excessive desktop tool call.");
    EXPECT_EQ(call("", "desktop_snapshot", read()).error().message, "Duplicate or excessive desktop tool call.");
    // The window is gone, so this call reports a failure to the model. It still succeeds as a call
    // and uses up one of the 12 ids.
    EXPECT_TRUE(call(std::string(120, 'x'), "desktop_snapshot", read()));
    EXPECT_EQ(call(std::string(120, 'x'), "desktop_snapshot", read()).error().message,
              "Duplicate or excessive desktop tool call.");
    // Eleven more ids after the one of 120 characters make 12, so id13 is one too many.
    for (int i = 2; i <= 12; ++i) EXPECT_TRUE(call("id" + std::to_string(i), "desktop_snapshot", read())) << i;
    EXPECT_EQ(call("id13", "desktop_snapshot", read()).error().message, "Duplicate or excessive desktop tool call.");
    // The refused ids were not recorded, neither the empty or overlong ones nor the thirteenth.
    EXPECT_EQ(turn->used_call_ids.size(), 12u);
}

// Reading the window still works and the activity says why there is no picture. Asking for a
// picture directly fails.
TEST_F(ToolCallTest, AWindowWithASecureFieldIsNeverPhotographed) {
    helper.script("snapshot", {snapshot("s1", {button("Send", "@s1:e1"),
                                               {{"role", "password text"}, {"name", "Password"}}})});
    auto read_value = call("c1", "desktop_snapshot", read());
    ASSERT_TRUE(read_value);
    EXPECT_EQ(activities.back()["summary"],
              "Window inspected \u00b7 Screenshot unavailable: The window contains a secure field.");
    EXPECT_FALSE(activities.back().contains("image"));
    auto shot = call("c2", "desktop_screenshot", read());
    EXPECT_EQ(*shot, (Json{{"ok", false}, {"error", "The window contains a secure field."}}));
    // No screenshot command may run at all; a picture taken and then thrown away would also fail
    // here.
    for (const auto& line : helper.command_lines()) EXPECT_NE(line[0], "screenshot");
}

// Taking the picture involves a new snapshot, here s9, whose elements the model never sees. The
// references from s1 must therefore stay valid.
TEST_F(ToolCallTest, AScreenshotGivesTheModelAJpegAndKeepsTheReferences) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    helper.script("snapshot", {snapshot("s9", {button("Other", "@s9:e1")})});
    auto value = call("c2", "desktop_screenshot", read());
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["ok"], true);
    EXPECT_EQ((*value)["image"]["mimeType"], "image/jpeg");
    EXPECT_FALSE((*value)["image"]["data"].get<std::string>().empty());
    EXPECT_EQ(activities.back()["summary"], "Window screenshot");
    EXPECT_EQ(turn->refs[target.target_id], (std::map<std::string, std::string>{{"@s1:e1", "Send"}}));
}

// The call waits for an answer that never comes, and the stop has to end it.
TEST_F(ToolCallTest, StoppingTheTurnEndsTheWaitAndTheApproval) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    std::thread stopper([&] {
        // Waits until the approval is really pending before stopping, for at most about 5 seconds;
        // an earlier stop would end the call before it reaches the wait this test is about.
        for (int i = 0; i < 500 && !approvals->pending().lock().value()->count({"req-1", "c2"}); ++i)
            std::this_thread::sleep_for(10ms);
        turn->stop.trigger();
    });
    auto value = call("c2", "desktop_act", act(), std::nullopt);
    stopper.join();
    EXPECT_EQ(value.error().message, kStoppedSentence);
    // Stopping also withdraws the approval, so a late yes cannot start the action.
    EXPECT_EQ(resolve_desktop_approval(*approvals, "req-1", "c2", true).error().message,
              "This approval is no longer pending.");
    EXPECT_TRUE(action_lines().empty());
    EXPECT_TRUE(turn->writes_stopped);
}

// Both requests use the call id "c", so they are told apart by the request id alone. Answering
// req-b must leave req-a open.
TEST(DesktopApprovals, KeysAreRequestAndCall) {
    DesktopApprovals approvals;
    auto first = register_desktop_approval(approvals, {"req-a", "c"});
    auto second = register_desktop_approval(approvals, {"req-b", "c"});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(register_desktop_approval(approvals, {"req-a", "c"}).error().message,
              "This desktop action is already waiting.");
    EXPECT_TRUE(resolve_desktop_approval(approvals, "req-b", "c", false));
    // A decline is an answer and arrives as false, whereas poll gives nothing while the user has
    // not answered yet.
    EXPECT_EQ(second->poll()->value, false);
    EXPECT_FALSE(first->poll());
    EXPECT_EQ(resolve_desktop_approval(approvals, "req-x", "c", true).error().message,
              "This approval is no longer pending.");
    // A waiting side that is gone makes the answer late.
    { auto dropped = std::move(first).value(); }
    EXPECT_EQ(resolve_desktop_approval(approvals, "req-a", "c", true).error().message,
              "This approval is no longer pending.");
    // Neither the answered approval nor the abandoned one may stay in the table.
    EXPECT_TRUE(approvals.pending().lock().value()->empty());
}

// Typing and setting need a value, which may be empty but not longer than 2000 characters; the
// other accepted actions take none. Action names are matched with their case, and a value with a
// zero character is refused.
TEST(DesktopActions, ValuesFollowTheirActionsRule) {
    struct Case {
        const char* action;
        std::optional<std::string> value;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"click", std::nullopt, true},          {"click", "x", false},
        {"collapse", std::nullopt, true},       {"confirm-reminder", std::nullopt, true},
        {"type", "", true},                     {"type", std::nullopt, false},
        {"set-value", std::string(2000, 'v'), true}, {"set-value", std::string(2001, 'v'), false},
        {"type", std::string("a\0b", 3), false}, {"Click", std::nullopt, false},
        {"press", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_act_args({"w", c.action, "@s:e1", c.value}).ok(), c.ok) << c.action;
    EXPECT_EQ(with_value_suffix(std::nullopt), "");
    // The line break is shown as a backslash and an n, so a value cannot break up or disguise the
    // sentence the user approves.
    EXPECT_EQ(with_value_suffix("a\nb"), " with \"a\\nb\"");
}

// The Reminders save: the window's process must run the configured
// Reminders program, the draft must be the one focused title, and Return is
// pressed once.
class ReminderSaveTest : public ToolCallTest {
protected:
    // Does not call the base SetUp but start() directly, because the window must belong to a real
    // process whose program can be looked up.
    void SetUp() override {
        // A sleeping program plays Reminders: its process id goes into the window list and its
        // path into the turn, so the two agree.
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("60"), nullptr};
        ASSERT_EQ(::posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, argv, nullptr), 0);
        start("Reminders", static_cast<std::uint32_t>(sleeper));
        turn->reminders_program = "/bin/sleep";
        helper.script("snapshot", {draft_snapshot("s1")});
        // Besides the snapshot, the helper is asked about the draft's field directly. These
        // replies describe the same field and title as the draft.
        helper.script("is", {FakeHelper::ok({{"ref", "@s1:e7"}, {"result", true}, {"applicable", true}})});
        helper.script("get", {FakeHelper::ok({{"ref", "@s1:e7"}, {"value", "Buy milk"}})});
        helper.script("press", {FakeHelper::ok(nullptr)});
    }
    void TearDown() override {
        ::kill(sleeper, SIGKILL);
        ::waitpid(sleeper, nullptr, 0);
    }
    // Builds the nesting a reminder title must have to count. An editable row also has the focus,
    // so it is a full draft and not just a title.
    static Json row(const std::string& title, bool editable, const std::string& ref) {
        Json actions = Json::array({"SetValue", "SetFocus"});
        if (editable) actions.push_back("TypeText");
        Json field{{"role", "textfield"}, {"value", title}, {"available_actions", actions}, {"ref_id", ref}};
        if (editable) field["states"] = Json::array({"focused"});
        return {{"role", "treeitem"},
                {"children", {{{"role", "cell"}, {"children", {{{"role", "group"}, {"children", {field}}}}}}}}};
    }
    // The reference carries the new snapshot's id, so the same field has a different reference
    // after each look.
    Json draft_snapshot(const std::string& id) {
        return snapshot(id, {row("Buy milk", true, "@" + id + ":e7")}, "Reminders");
    }
    // The same title without TypeText and without focus: the editor has closed and the row counts
    // as saved.
    Json saved_snapshot(const std::string& id) {
        return snapshot(id, {row("Buy milk", false, "@" + id + ":e7")}, "Reminders");
    }
    // Has no value key at all, which this action requires.
    Json confirm() { return act("confirm-reminder", "@s1:e7"); }
    pid_t sleeper = -1;
};

// The scripted looks still show the draft right after the key, so the call must look again instead
// of giving up or pressing again.
TEST_F(ReminderSaveTest, ReturnIsPressedOnceAndTheSavedRowIsVerified) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    // Draft check before approval, again before the key, then the save shows on the second look.
    helper.script("snapshot", {draft_snapshot("s2"), draft_snapshot("s3"), draft_snapshot("s4"), saved_snapshot("s5")});
    auto value = call("c2", "desktop_act", confirm());
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["verification"],
              "Exactly one matching saved reminder row was observed after the title editor closed.");
    const Json& approval = activities[activities.size() - 2];
    EXPECT_EQ(approval["summary"], "Bring Reminders forward and press Return to save \"Buy milk\".");
    // Unlike a click, this action brings the window to the front, and the user is told before
    // agreeing.
    EXPECT_EQ(approval["focusesWindow"], true);
    EXPECT_EQ(activities.back()["summary"],
              "Bring Reminders forward and press Return to save \"Buy milk\". Saved row verified.");
    // Other commands run around the key, so the presses are counted on their own.
    int presses = 0;
    for (const auto& line : action_lines())
        if (line[0] == "press") {
            ++presses;
            // The key goes to the app's window and not to a reference, which is why the draft has
            // to be the focused field beforehand.
            EXPECT_EQ(line, (std::vector<std::string>{"press", "return", "--app", "Reminders", "--window-id", "w-12",
                                                      "--headed"}));
        }
    EXPECT_EQ(presses, 1);
}

// The snapshot script from SetUp keeps showing the open draft, so the save never becomes visible.
// The call must report that and still press just once, since a second Return could act on
// something else.
TEST_F(ReminderSaveTest, ASaveThatDoesNotShowIsNotRetried) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    auto value = call("c2", "desktop_act", confirm());
    EXPECT_EQ((*value)["error"],
              "Return was sent once, but the expected saved reminder was not visible. Inspect Reminders before "
              "another action.");
    int presses = 0;
    for (const auto& line : action_lines()) presses += line[0] == "press";
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(turn->writes_stopped);
}

// Spoils one condition at a time. Each call gets its own sentence, which also shows that these
// refusals do not stop later writes: otherwise the later calls would report that instead.
TEST_F(ReminderSaveTest, OnlyTheConfiguredRemindersProgramAndAPlainDraftQualify) {
    ASSERT_TRUE(call("c1", "desktop_snapshot", read()));
    Json with_value = confirm();
    // A null value still counts as a given argument, so the key must be left out altogether.
    with_value["value"] = nullptr;
    EXPECT_EQ((*call("c2", "desktop_act", with_value))["error"], "Save reminder takes no text or key arguments.");
    EXPECT_EQ((*call("c3", "desktop_act", act("confirm-reminder", "@s1:e8")))["error"],
              "This control is outside the latest snapshot of the selected window.");
    // The window's process runs another program than this one, so the app name "Reminders" alone
    // is not enough.
    turn->reminders_program = "/bin/true";
    EXPECT_EQ((*call("c4", "desktop_act", confirm()))["error"],
              "Save reminder requires the selected window of Apple Reminders.");
    // Without a configured program no window qualifies, whatever its process runs.
    turn->reminders_program.clear();
    EXPECT_EQ((*call("c5", "desktop_act", confirm()))["error"],
              "Save reminder requires the selected window of Apple Reminders.");
    // Restores the program so that the next call gets past this check and reaches the one on the
    // title.
    turn->reminders_program = "/bin/sleep";
    // The field now reads "Buy milk!" while the snapshot still shows "Buy milk", so the direct
    // question to the field catches a change the tree does not show.
    helper.script("get", {FakeHelper::ok({{"ref", "@s1:e7"}, {"value", "Buy milk!"}})});
    EXPECT_EQ((*call("c6", "desktop_act", confirm()))["error"],
              "The original reminder editor changed. No Return was sent.");
    for (const auto& line : action_lines()) EXPECT_NE(line[0], "press");
    // None of these reached an approval.
    for (const auto& a : activities) EXPECT_NE(a["status"], "approval");
}

}  // namespace
}  // namespace kova_desktop
