/*
 * Feeds timing samples to the performance reporter and reads what the fake workspace service
 * received. A sample passes through accept_sample into a queue in State, and background work posts
 * the queue in batches under the session cookie held in SessionMemory. Because sending happens
 * later, a test has to wait for the requests, or for the running flag to clear, before it judges
 * the batches. The build text and the command's argument checks are tested without that fixture.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "core/build_settings.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "main/app.hpp"
#include "utility/native_performance/state.hpp"
#include "support/null_events.hpp"
#include "support/test_platform.hpp"

namespace kova_desktop::utility::native_performance {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakeReply;
using testing::FakeWorkspaceService;

constexpr const char* kPath = "/api/native-performance";

// A sample that passes the checks, for tests to spoil in one point. The elapsed time doubles as a
// mark by which a sample is recognised in a batch. usable_ms is null and the request has no
// end_ms, to show how missing values are sent.
Json sample(int elapsed = 12) {
    return Json{{"flow", "clipboard"},
                {"warm", true},
                {"outcome", "ready"},
                {"elapsed_ms", elapsed},
                {"usable_ms", nullptr},
                {"shell_ms", 4},
                {"states", Json::array({Json{{"state", "ready"}, {"t_ms", 9}}})},
                {"shifts", Json::array()},
                {"requests", Json::array({Json{{"operation", "clipboard_list"},
                                               {"start_ms", 1},
                                               {"blocking", true},
                                               {"repeat", false}}})}};
}

// An app with just the two states that reporting needs, signed in from the start and pointed at
// the fake service.
class PerformanceReports : public ::testing::Test {
protected:
    PerformanceReports() : app_(runtime_, AppPaths{}, events_, windows_, testing::test_platform()) {
        service_.export_environment();
        service_.on("POST", kPath, FakeReply::json(204, ""));
        app_.states().emplace<connection::SessionMemory>(app_.platform().keyring);
        app_.states().emplace<State>(150ms);
        sign_in("__Host-kova_session=one");
    }
    // Background sending uses the app and the service, so it gets time to finish before the
    // members are destroyed.
    ~PerformanceReports() override { wait_until_idle(); }

    void sign_in(std::optional<std::string> cookie) {
        // The cookie is changed under its lock, since the sender may read it from another thread.
        // An empty optional signs out.
        auto slot = app_.state<connection::SessionMemory>()->cookie().lock();
        **slot = std::move(cookie);
    }
    bool running() {
        auto waiting = app_.state<State>()->waiting().lock();
        return (*waiting)->running;
    }
    void wait_until_idle() {
        // Waits four seconds at most (200 times 20 ms) and then returns without failing, so the
        // checks that follow must catch a sender that is stuck.
        for (int i = 0; i < 200 && running(); ++i) std::this_thread::sleep_for(20ms);
    }
    std::vector<Json> batches() {
        std::vector<Json> out;
        for (const auto& r : service_.requests_to(kPath)) out.push_back(Json::parse(r.body));
        return out;
    }

    // app_ is built from the runtime, events and windows, so it stands last: members are built in
    // this order and destroyed in reverse.
    FakeWorkspaceService service_;
    runtime::Runtime runtime_;
    testing::NullEvents events_;
    HeadlessWindows windows_;
    App app_;
};

// Twenty samples make batches of 8, 8 and 4. They are numbered 0 to 19 by elapsed time, so the
// last one of the third batch is 2 * 8 + 3 = 19.
TEST_F(PerformanceReports, BurstsLeaveInBatchesOfEight) {
    for (int i = 0; i < 20; ++i) accept_sample(app_, "launcher", sample(i));
    ASSERT_TRUE(service_.wait_for_requests(kPath, 3, 10s));
    wait_until_idle();
    auto sent = batches();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["samples"].size(), 8u);
    EXPECT_EQ(sent[1]["samples"].size(), 8u);
    EXPECT_EQ(sent[2]["samples"].size(), 4u);
    EXPECT_EQ(sent[0]["samples"][0]["elapsed_ms"], 0) << "oldest first";
    EXPECT_EQ(sent[2]["samples"][3]["elapsed_ms"], 19);

    const Json& first = sent[0]["samples"][0];
    EXPECT_EQ(sent[0]["version"], 1);
    EXPECT_EQ(first["platform"], "linux");
    EXPECT_EQ(first["build"], build_text(build::kVersion));
    // The null from the sample is left out of the report and not sent as null.
    EXPECT_FALSE(first.contains("usable_ms"));
    EXPECT_EQ(first["shell_ms"], 4);
    EXPECT_FALSE(first["requests"][0].contains("end_ms"));
    auto request = service_.requests_to(kPath).at(0);
    EXPECT_EQ(request.cookie, "__Host-kova_session=one");
    EXPECT_EQ(request.origin, service_.origin());
}

// Four samples are dropped in turn: one from the chat window, one with 60001 ms, one with 25
// states, and one while signed out. After them a burst shows how many samples the queue holds.
TEST_F(PerformanceReports, DropsWhatItMustNotSend) {
    Json too_long = sample(60001);
    Json many_states = sample();
    many_states["states"] = Json::array();
    for (int i = 0; i < 25; ++i) many_states["states"].push_back(Json{{"state", "loading"}, {"t_ms", i}});
    accept_sample(app_, "chat", sample());
    accept_sample(app_, "launcher", too_long);
    accept_sample(app_, "launcher", many_states);
    sign_in(std::nullopt);
    accept_sample(app_, "launcher", sample());
    // The flag would be set if any of the four had been queued, so this proves the drop without
    // waiting for a request that should not come.
    EXPECT_FALSE(running());

    sign_in("__Host-kova_session=one");
    for (int i = 0; i < 25; ++i) accept_sample(app_, "launcher", sample(i));
    ASSERT_TRUE(service_.wait_for_requests(kPath, 3, 10s));
    wait_until_idle();
    std::size_t total = 0;
    // Three full batches of eight make 24. The total is counted over the batches, so it does not
    // depend on how they were split.
    for (const auto& batch : batches()) total += batch["samples"].size();
    EXPECT_EQ(total, 24u) << "the 25th sample found a full queue";
}

// A sample belongs to the session in which it was accepted. If the cookie has changed or gone by
// the time of sending, the sample is thrown away and not sent under the new one.
TEST_F(PerformanceReports, SamplesNeverLeaveUnderAnotherSession) {
    accept_sample(app_, "launcher", sample());
    sign_in("__Host-kova_session=two");
    // Without this wait the check below would pass simply because nothing had been sent yet.
    wait_until_idle();
    EXPECT_TRUE(service_.requests_to(kPath).empty());

    accept_sample(app_, "launcher", sample());
    sign_in(std::nullopt);
    wait_until_idle();
    EXPECT_TRUE(service_.requests_to(kPath).empty());
}

// A number at the end of the pre-release part becomes the build number after a plus sign; with no
// number there, only the three parts remain. It must fit 32 bits: 4294967295 is kept, one more is
// left out. Metadata after a plus sign is ignored.
TEST(PerformanceBuildText, MajorMinorPatchAndTheTrailingNumber) {
    EXPECT_EQ(build_text("1.4.0-beta.7"), "1.4.0+7");
    EXPECT_EQ(build_text("1.4.0"), "1.4.0");
    EXPECT_EQ(build_text("1.4.0-beta"), "1.4.0");
    EXPECT_EQ(build_text("1.4.0-rc.12"), "1.4.0+12");
    EXPECT_EQ(build_text("1.4.0-7"), "1.4.0+7");
    EXPECT_EQ(build_text("1.4.0-rc.4294967296"), "1.4.0");
    EXPECT_EQ(build_text("1.4.0-rc.4294967295+meta"), "1.4.0+4294967295");
}

TEST(PerformanceCommand, RefusesMembersASampleDoesNotHave) {
    testing::TempDir temp;
    const auto& data = temp.path();
    Json extra = sample();
    extra["extra"] = 1;
    Json wrong_flow = sample();
    wrong_flow["flow"] = "calendar";
    // One run carries three calls, divided by "--", and gives one answer for each in the same
    // order.
    auto run = testing::invoke(data, {"--window", "launcher", "utility_native_performance",
                                         Json{{"sample", extra}}.dump(), "--", "--window", "launcher",
                                         "utility_native_performance", Json{{"sample", wrong_flow}}.dump(), "--",
                                         "--window", "chat", "utility_native_performance",
                                         Json{{"sample", sample()}}.dump()});
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 3u) << run.err;
    EXPECT_EQ(answers[0]["error"],
              "invalid args `sample` for command `utility_native_performance`: unknown field `extra`, expected one of "
              "`flow`, `warm`, `outcome`, `elapsed_ms`, `usable_ms`, `shell_ms`, `states`, `shifts`, `requests`");
    EXPECT_TRUE(answers[1]["error"].get<std::string>().find("unknown variant `calendar`") != std::string::npos)
        << answers[1];
    // The chat window still gets a plain success, although accept_sample drops its samples: the
    // caller is not told.
    EXPECT_EQ(answers[2], Json({{"ok", nullptr}}));
}

}  // namespace
}  // namespace kova_desktop::utility::native_performance
