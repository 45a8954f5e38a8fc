// The helper session and one run of the helper, against the scripted fake:
// the command line and environment it gets, the limits, and the sentence of
// every kind of reply.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fakes/agent_desktop/fake_helper.hpp"
#include "utility/desktop_tools/sidecar.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;
using namespace std::chrono_literals;
using testing::FakeHelper;

// The inner block ends the session's life while the folder path, copied outside it, is still there
// to check the removal.
TEST(DesktopSession, IsPrivateNamedAndRemovedWithTheSession) {
    FakeHelper helper;
    std::filesystem::path folder;
    {
        auto session = prepare_desktop_session(helper.running_program());
        ASSERT_TRUE(session) << session.error().message;
        folder = (*session)->directory();
        EXPECT_EQ(folder.parent_path(), "/tmp");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(folder.filename().string().rfind("kova-ax-", 0), 0u);
        // The eight characters of the prefix and six more that make the name unique.
        EXPECT_EQ(folder.filename().string().size(), 14u);
        struct stat facts {};
        ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
        // The mask drops the file type bits. 0700 leaves the folder open to its owner and to no
        // other user.
        EXPECT_EQ(facts.st_mode & 0777, 0700u);
        const std::string& id = (*session)->id();
        // Five characters of prefix and 32 hexadecimal digits. The search below starts at 5 to
        // pass over the prefix, whose letters k, o and v are not hexadecimal.
        ASSERT_EQ(id.size(), 37u);
        EXPECT_EQ(id.rfind("kova-", 0), 0u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
        EXPECT_EQ((*session)->program(), helper.programs() / "agent-desktop");
        // Leaves a file behind so that the removal has to clear a folder that is not empty;
        // removing just an empty folder would fail here.
        std::ofstream(folder / "left-by-a-run") << "x";
        // A second session of the same program, made while the first still lives, must share
        // neither its id nor its folder.
        auto other = prepare_desktop_session(helper.running_program());
        ASSERT_TRUE(other);
        EXPECT_NE((*other)->id(), id);
        EXPECT_NE((*other)->directory(), folder);
    }
    // Both sessions ended with the block above, and with them the folder and the file left in it.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Goes from no program path, through a path that has no bundle around it, to a bundle that lacks
// the companion program; each stage has its own sentence.
TEST(DesktopSession, RefusesWhereTheHelperIsNotBesideTheProgram) {
    FakeHelper helper;
    EXPECT_EQ(prepare_desktop_session("").error().message, "Cannot locate Kova Desktop.");
    EXPECT_EQ(prepare_desktop_session("/").error().message, "Cannot locate the Mac app bundle.");
    const std::string missing = "This Kova build is missing its desktop tools. Install the full Mac app.";
    std::filesystem::remove(helper.programs() / "agent-desktop-macos-helper");
    EXPECT_EQ(prepare_desktop_session(helper.running_program()).error().message, missing);
    // A folder of that name is not the companion program.
    std::filesystem::create_directory(helper.programs() / "agent-desktop-macos-helper");
    EXPECT_EQ(prepare_desktop_session(helper.running_program()).error().message, missing);
}

// Each test gets its own fake helper and a fresh session, so scripts and recorded calls do not
// carry over. The helper is declared before the session and therefore outlives it.
class SidecarTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto prepared = prepare_desktop_session(helper.running_program());
        ASSERT_TRUE(prepared) << prepared.error().message;
        session = *prepared;
    }
    // Runs the helper without a stop signal or other interruption, so that the time limit alone
    // can end a run early. Tests of hanging pass a shorter limit.
    Result<Json> run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = kRunLimit) {
        return call_sidecar(*session, arguments, {}, limit);
    }
    FakeHelper helper;
    std::shared_ptr<const DesktopSession> session;
};

// Sets variables of the test's own process and looks at what the helper receives. Names starting
// with AGENT_DESKTOP_ are replaced or dropped, while others pass through.
TEST_F(SidecarTest, PassesTheArgumentsAndTheSessionsEnvironment) {
    ::setenv("AGENT_DESKTOP_HOME", "/elsewhere", 1);
    ::setenv("AGENT_DESKTOP_EXTRA", "secret", 1);
    ::setenv("AGENT_DESKTOP", "kept", 1);
    ::setenv("KOVA_UNRELATED", "kept too", 1);
    helper.script("list-windows", {FakeHelper::ok(Json::array())});
    // The app name holds a semicolon and spaces. It must arrive as one argument, unchanged, which
    // shows that no shell splits or runs it.
    auto data = run({"list-windows", "--timeout-ms", "3500", "--app", "Notes; rm -rf /"});
    ::unsetenv("AGENT_DESKTOP_HOME");
    ::unsetenv("AGENT_DESKTOP_EXTRA");
    ::unsetenv("AGENT_DESKTOP");
    ::unsetenv("KOVA_UNRELATED");
    // The variables are unset before this check because a failed ASSERT leaves the test at once
    // and would leak them into later tests.
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, Json::array());

    auto calls = helper.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"], Json({"list-windows", "--timeout-ms", "3500", "--app", "Notes; rm -rf /"}));
    const Json& env = calls[0]["env"];
    const std::string folder = session->directory().string();
    EXPECT_EQ(env["TMPDIR"], folder);
    // The session's folder replaces the /elsewhere set above, so the helper's files land where the
    // session removes them.
    EXPECT_EQ(env["AGENT_DESKTOP_HOME"], folder);
    EXPECT_EQ(env["AGENT_DESKTOP_SESSION"], session->id());
    EXPECT_EQ(env["AGENT_DESKTOP_MACOS_HELPER_PATH"], (helper.programs() / "agent-desktop-macos-helper").string());
    // A variable with the prefix that the session does not set itself must be gone, not just
    // overwritten.
    EXPECT_FALSE(env.contains("AGENT_DESKTOP_EXTRA"));
    // The name has no underscore after it, so it is not covered by the prefix and stays.
    EXPECT_EQ(env["AGENT_DESKTOP"], "kept");
    EXPECT_EQ(env["KOVA_UNRELATED"], "kept too");
}

// A reply passes two gates: it must be exactly one JSON object without repeated keys, and then it
// counts as success only with a true boolean ok and exit code 0. Otherwise the error code picks
// the sentence.
TEST_F(SidecarTest, EveryKindOfReplyGivesItsValueOrSentence) {
    const std::string changed = "The window or control changed. Inspect the selected window again.";
    const std::string generic = "The app could not complete this desktop operation.";
    const std::string invalid = "The desktop tool returned an invalid response.";
    // One scripted reply and what must come of it: data when the run succeeds, else the sentence.
    struct Case {
        const char* name;
        Json reply;
        std::optional<Json> data;  // else the sentence
        std::string sentence;
    };
    // Codes are matched with their case: STALE_REF has its own sentence, while stale_ref gets the
    // general one but is still shown in brackets. A missing code, or one that is not text, is
    // shown as FAILED. A failure reply keeps its sentence even with exit code 0.
    const std::vector<Case> cases = {
        {"data", FakeHelper::ok({{"a", 1}}), Json{{"a", 1}}, ""},
        {"no data", {{"stdout", R"({"ok":true})"}}, Json(nullptr), ""},
        {"ok as text", {{"stdout", R"({"ok":"true","data":1})"}}, std::nullopt, generic + " (FAILED)"},
        {"ok with failed exit", {{"stdout", R"({"ok":true,"data":1})"}, {"exit", 3}}, std::nullopt,
         generic + " (FAILED)"},
        {"time-out", FakeHelper::fail("TIMEOUT"), std::nullopt, "The app did not report completion in time. (TIMEOUT)"},
        {"stale", FakeHelper::fail("STALE_REF"), std::nullopt, changed + " (STALE_REF)"},
        {"not found", FakeHelper::fail("WINDOW_NOT_FOUND"), std::nullopt, changed + " (WINDOW_NOT_FOUND)"},
        {"ambiguous", FakeHelper::fail("AMBIGUOUS_TARGET"), std::nullopt, changed + " (AMBIGUOUS_TARGET)"},
        {"denied", FakeHelper::fail("PERM_DENIED"), std::nullopt,
         "Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording. (PERM_DENIED)"},
        {"lower case", FakeHelper::fail("stale_ref"), std::nullopt, generic + " (stale_ref)"},
        {"failure with exit 0", FakeHelper::fail("STALE_REF", 0), std::nullopt, changed + " (STALE_REF)"},
        {"code as number", {{"stdout", R"({"ok":false,"error":{"code":7}})"}, {"exit", 1}}, std::nullopt,
         generic + " (FAILED)"},
        {"no error", {{"stdout", R"({"ok":false})"}, {"exit", 1}}, std::nullopt, generic + " (FAILED)"},
        {"empty", {{"stdout", ""}}, std::nullopt, invalid},
        {"empty with failed exit", {{"stdout", ""}, {"exit", 1}}, std::nullopt, invalid},
        {"not JSON", {{"stdout", "Traceback"}}, std::nullopt, invalid},
        {"two objects", {{"stdout", R"({"ok":true}{"ok":true})"}}, std::nullopt, invalid},
        {"repeated key", {{"stdout", R"({"ok":false,"ok":true})"}}, std::nullopt, invalid},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all of them fail on the same lines.
        SCOPED_TRACE(c.name);
        helper.script("get", {c.reply});
        auto result = run({"get", "@s1:e1", "--property", "value"});
        // A JSON null is a value too: for "no data" the optional is filled, so the run must
        // succeed and give null.
        if (c.data) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(*result, *c.data);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.sentence);
        }
    }
}

// Tests both sides of the limit. The reply is 22 bytes, so a pad of the limit less 22 reaches it
// exactly and one more byte goes over.
TEST_F(SidecarTest, ARepliesOfUpToFourMebibytesIsRead) {
    const std::string reply = R"({"ok":true,"data":"x"})";
    helper.script("snapshot", {{{"stdout", reply}, {"pad", kMaxReplyBytes - reply.size()}},
                               {{"stdout", reply}, {"pad", kMaxReplyBytes + 1 - reply.size()}}});
    auto exact = run({"snapshot"});
    ASSERT_TRUE(exact) << exact.error().message;
    // The padded reply must still parse to its data, so the large reply was read whole and not cut
    // short.
    EXPECT_EQ(*exact, "x");
    auto over = run({"snapshot"});
    ASSERT_FALSE(over);
    // Too much output has a sentence of its own, distinct from the one for an invalid response.
    EXPECT_EQ(over.error().message, "The window is too large to inspect.");
}

// The fake sleeps for 30 seconds and the limit is 400 milliseconds. The bound of 10 seconds leaves
// room for a slow machine and still proves that the sleep was not waited out.
TEST_F(SidecarTest, AHelperThatHangsIsKilledAtTheLimit) {
    // Pins the default limit, which this test itself replaces with a shorter one to stay quick.
    EXPECT_EQ(kRunLimit, 12s);
    helper.script("snapshot", {{{"stdout", R"({"ok":true})"}, {"sleep_ms", 30000}}});
    auto started = std::chrono::steady_clock::now();
    auto result = run({"snapshot"}, 400ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The desktop tool timed out.");
    // The session stays usable.
    helper.script("snapshot", {FakeHelper::ok(1)});
    EXPECT_TRUE(run({"snapshot"}));
}

// The stop comes from a second thread 200 milliseconds into a 30-second run. The sentence must be
// the one for stopping, so this end cannot be confused with a time-out.
TEST_F(SidecarTest, AStoppedTurnEndsTheRunAtOnce) {
    helper.script("snapshot", {{{"stdout", R"({"ok":true})"}, {"sleep_ms", 30000}}});
    runtime::StopSignal stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.trigger();
    });
    auto started = std::chrono::steady_clock::now();
    auto result = call_sidecar(*session, {"snapshot"}, Interruption{&stop, std::nullopt});
    // Joined before the first ASSERT: leaving the test with the thread still joinable would end
    // the whole program.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kStoppedSentence);
}

// The program is removed after the session was prepared, so the check at preparation has already
// passed and the run itself must report the failure.
TEST_F(SidecarTest, AMissingProgramCannotStart) {
    std::filesystem::remove(helper.programs() / "agent-desktop");
    auto result = run({"list-windows"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Kova could not start its desktop tool.");
}

}  // namespace
}  // namespace kova_desktop
