// Stored desktop tool activity, appshot files and conversation annotation,
// on a real store under a temporary data folder.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_app.hpp"
#include "utility/chat/annotate.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/response_metrics/metrics_store.hpp"
#include "utility/tool_activity/tool_activity.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::tool_activity {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// Drives tool activity from recording to display: record() stores an activity and its appshot
// file, and annotate() adds the stored activities and metrics to a conversation's messages. Rows
// live in the app's store and images as files in the appshots folder, so several tests check both
// sides. Messages are matched to rows by conversation and request id. base64() and jpeg() build
// the image data for these records.
std::string base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: 0xFF would otherwise widen to a negative number
        // and spoil the upper bits.
        unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], k[n & 63]};
    }
    // A single leftover byte gives two characters and two padding signs, its missing bits being
    // zero.
    if (bytes.size() - i == 1) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {k[n >> 18], k[(n >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        // Two leftover bytes give three characters and one padding sign: FF D8 becomes 0xFFD800,
        // split into 63, 61 and 32, which is "/9g=".
        unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], '='};
    }
    return out;
}

// Filler behind the three bytes that open a JPEG. `size` must be at least 3, as those positions
// are written without a check.
std::string jpeg(std::size_t size) {
    std::string bytes(size, 'j');
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

Json event(const Json& activity) { return Json{{"type", "desktop_activity"}, {"activity", activity}}; }

// GoogleTest builds a new fixture for each test, so each starts with its own TestApp. Records go
// to conversation "c1", and to request "r1" unless a test names another.
class ToolActivityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message; }
    fs::path appshots() { return t.app().paths().data_dir / "utilities" / "appshots"; }
    Result<Json> record(const Json& activity, const std::string& request = "r1") {
        return record_tool_activity(t.app(), "c1", request, event(activity));
    }
    Result<Json> annotate(const Json& conversation) { return chat::annotate_conversation(t.app(), conversation); }
    TestApp t;
};

TEST_F(ToolActivityTest, RecordingChecks) {
    // The limit applies to the activity as JSON text. The frame {"id":"a","s":""} takes 17 bytes,
    // leaving 16367 for the value; the "over" row adds one.
    std::string exact_details(16384 - std::string(R"({"id":"a","s":""})").size(), 'x');
    struct Case {
        const char* name;
        Json activity;
        const char* error;  // nullptr: stored
    };
    // The largest appshot is 184320 bytes, or 245760 base64 characters, and is stored although
    // that is far above the details limit, so image data is not counted there. One character more
    // is refused for its size before its encoding is looked at. The png row holds JPEG bytes,
    // which shows that the declared type decides. An image that is not text is no error.
    std::vector<Case> cases = {
        {"id of 160 bytes", Json{{"id", std::string(160, 'i')}}, nullptr},
        {"id of 161 bytes", Json{{"id", std::string(161, 'i')}}, "Invalid desktop call id"},
        {"empty id", Json{{"id", ""}}, "Invalid desktop call id"},
        {"numeric id", Json{{"id", 4}}, "Invalid desktop call id"},
        {"details at the limit", Json{{"id", "a"}, {"s", exact_details}}, nullptr},
        {"details over the limit", Json{{"id", "a"}, {"s", exact_details + "x"}}, "Desktop activity exceeds the transcript limit"},
        {"png appshot", Json{{"id", "p"}, {"image", "data:image/png;base64," + base64(jpeg(10))}}, "Unsupported appshot format"},
        {"too long", Json{{"id", "p"}, {"image", "data:image/jpeg;base64," + std::string(245761, 'A')}}, "Appshot is too large"},
        {"bad base64", Json{{"id", "p"}, {"image", "data:image/jpeg;base64,/9j/ 4A=="}}, "Invalid appshot encoding"},
        {"two bytes", Json{{"id", "p"}, {"image", "data:image/jpeg;base64," + base64("\xFF\xD8")}}, "Invalid JPEG appshot"},
        {"not jpeg", Json{{"id", "p"}, {"image", "data:image/jpeg;base64," + base64("GIF89a")}}, "Invalid JPEG appshot"},
        {"largest appshot", Json{{"id", "big"}, {"image", "data:image/jpeg;base64," + base64(jpeg(184320))}}, nullptr},
        {"image of another type", Json{{"id", "n"}, {"image", 5}}, nullptr},
    };
    for (const auto& c : cases) {
        auto result = record(c.activity);
        if (c.error) {
            // A record wrongly accepted shows up as an empty message, which differs from the
            // expected one, and error() is not called on a success.
            EXPECT_EQ(result.ok() ? "" : result.error().message, c.error) << c.name;
        } else {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        }
    }
    // An event with no activity at all is refused as well.
    EXPECT_FALSE(record_tool_activity(t.app(), "c", "r", Json{{"type", "desktop_activity"}}).ok());
}

TEST_F(ToolActivityTest, AppshotsAreKeptPerCallAndShownBack) {
    auto first = record(Json{{"id", "call1"}, {"status", "running"}, {"image", "data:image/jpeg;base64," + base64(jpeg(30))}});
    ASSERT_TRUE(first) << first.error().message;
    fs::path file = appshots() / appshot_file_name("c1", "r1", "call1");
    // The returned event names the stored file in place of the image data, so the large text is
    // not passed on.
    EXPECT_EQ((*first)["activity"]["image"], file.string());
    EXPECT_EQ(fs::file_size(file), 30u);

    // The same call reported again without an image. The returned event has none, but the stored
    // call keeps the earlier file, and annotation below joins it to the new status.
    auto second = record(Json{{"id", "call1"}, {"status", "done"}, {"summary", "Read it"}});
    ASSERT_TRUE(second);
    EXPECT_FALSE((*second)["activity"].contains("image"));
    EXPECT_TRUE(fs::exists(file));  // the earlier appshot stays with the call

    Json conversation = {{"id", "c1"},
                         {"messages", Json::array({Json{{"role", "user"}, {"requestId", "r1"}},
                                                   Json{{"role", "assistant"}, {"requestId", "r1"}},
                                                   Json{{"role", "assistant"}, {"requestId", "none"}}})}};
    auto annotated = annotate(conversation);
    ASSERT_TRUE(annotated) << annotated.error().message;
    // Two records of one call give one activity. The user message shares the request id yet gets
    // none, and neither does the assistant message whose request has no records.
    const Json& activities = (*annotated)["messages"][1]["activities"];
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0]["status"], "done");
    EXPECT_EQ(activities[0]["image"], file.string());
    EXPECT_FALSE((*annotated)["messages"][0].contains("activities"));
    EXPECT_FALSE((*annotated)["messages"][2].contains("activities"));
}

// The stored status stays "approval" throughout; what is shown depends on whether a stream is
// registered for the request. A call left open by a reply that is gone must not look as if it
// still waits for an answer.
TEST_F(ToolActivityTest, UnfinishedCallsShowInterruptedOnceTheReplyIsGone) {
    ASSERT_TRUE(record(Json{{"id", "k"}, {"status", "approval"}, {"summary", "Waiting"}}, "live"));
    Json conversation = {{"id", "c1"},
                         {"messages", Json::array({Json{{"role", "assistant"}, {"requestId", "live"}, {"status", "running"}}})}};
    {
        // The request counts as live while this guard exists. Leaving the block destroys it, which
        // the second annotation depends on.
        auto guard = chat::register_chat_stream(t.app(), "live", chat::WorkspaceOrigin{"a", {}});
        auto running = annotate(conversation);
        ASSERT_TRUE(running);
        EXPECT_EQ((*running)["activeRequestId"], "live");
        EXPECT_EQ((*running)["messages"][0]["activities"][0]["status"], "approval");
    }
    auto ended = annotate(conversation);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->contains("activeRequestId"));
    EXPECT_EQ((*ended)["messages"][0]["activities"][0]["status"], "interrupted");
    EXPECT_EQ((*ended)["messages"][0]["activities"][0]["summary"], "Interrupted. Check the window before trying again.");
}

TEST_F(ToolActivityTest, MetricsAreStoredAndAttached) {
    response_metrics::ResponseMetrics m;
    m.ttft_ms = 120;
    m.tokens_per_second = 8.5;
    m.passes = 1;
    Json done{{"type", "done"}};
    response_metrics::save_response_metrics(m, t.app(), "c1", "r1", done);
    m.ttft_ms = 130;  // saved again: one row with the later values
    response_metrics::save_response_metrics(m, t.app(), "c1", "r1", done);
    EXPECT_EQ(done["metrics"]["ttftMs"], 130);
    {
        // The inner block gives up the store lock before annotate() reads the same store.
        auto db = t.app().state<UtilityState>()->store.lock();
        // A row without details: only the two columns can be shown, and the missing rate appears
        // as null.
        ASSERT_TRUE((*db)->execute("INSERT INTO chat_response_metrics(conversation,request,ttft_ms,tokens_per_second,details) "
                                   "VALUES('c1','old',40,NULL,NULL)"));
    }
    // Stored metrics replace those already in a message, as "source" shows. Where no row matches,
    // the message keeps its own value.
    Json conversation = {{"id", "c1"},
                         {"messages", Json::array({Json{{"role", "assistant"}, {"requestId", "r1"}, {"metrics", "source"}},
                                                   Json{{"role", "assistant"}, {"requestId", "old"}},
                                                   Json{{"role", "assistant"}, {"requestId", "none"}, {"metrics", "kept"}}})}};
    auto annotated = annotate(conversation);
    ASSERT_TRUE(annotated) << annotated.error().message;
    EXPECT_EQ((*annotated)["messages"][0]["metrics"]["ttftMs"], 130);
    EXPECT_EQ((*annotated)["messages"][0]["metrics"]["tokensPerSecond"], 8.5);
    EXPECT_EQ((*annotated)["messages"][1]["metrics"], (Json{{"tokensPerSecond", nullptr}, {"ttftMs", 40}}));
    EXPECT_EQ((*annotated)["messages"][2]["metrics"], "kept");
}

TEST_F(ToolActivityTest, PruningKeepsTheNewestSixHundred) {
    // 600 recent rows with appshots; the oldest of them has its file.
    std::string oldest = appshot_file_name("c1", "r0", "old");
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        auto insert = (*db)->prepare("INSERT INTO chat_tool_activity(conversation,request,call,details,image,updated) VALUES('c0',?1,?2,'{}',?3,?4)");
        ASSERT_TRUE(insert);
        for (int i = 0; i < 600; ++i) {
            // The statement is reused, and SQLite refuses new bindings until it has been reset.
            insert->reset();
            std::string name = i == 0 ? oldest : appshot_file_name("c0", "r", std::to_string(i));
            // Times rise with i from one minute ago, so row 0 is the oldest and the record made
            // below is newer than all 600.
            insert->bind_all(std::to_string(i), std::to_string(i), name, static_cast<std::int64_t>(now - 60000 + i));
            ASSERT_TRUE(insert->run());
        }
    }
    // Rows were inserted directly, so no recording has created the folder yet.
    fs::create_directories(appshots());
    std::ofstream(appshots() / oldest) << "x";
    // This is row 601, so recording it must drop row 0 together with its file. The new appshot
    // stays, and the count returns to 600.
    ASSERT_TRUE(record(Json{{"id", "new"}, {"image", "data:image/jpeg;base64," + base64(jpeg(3))}}));
    EXPECT_FALSE(fs::exists(appshots() / oldest));
    EXPECT_TRUE(fs::exists(appshots() / appshot_file_name("c1", "r1", "new")));
    auto db = t.app().state<UtilityState>()->store.lock();
    auto count = (*db)->prepare("SELECT COUNT(*) FROM chat_tool_activity WHERE image IS NOT NULL");
    // step() has to run before the count can be read, and the lock above is held until the test
    // ends.
    ASSERT_TRUE(count && *count->step());
    EXPECT_EQ(count->integer(0), 600);
}

TEST_F(ToolActivityTest, StartUpSweepRemovesOnlyUnreferencedAppshots) {
    // Recording first also creates the folder that the loose files below are written into.
    ASSERT_TRUE(record(Json{{"id", "kept"}, {"image", "data:image/jpeg;base64," + base64(jpeg(3))}}));
    std::string kept = appshot_file_name("c1", "r1", "kept");
    // Shaped like a stored appshot, 64 characters and ".jpg", but no row names it.
    std::string orphan(64, 'A');
    orphan += ".jpg";
    // The stream is a temporary, so each file is written and closed before the sweep. The other
    // two names do not have the stored shape, and the sweep leaves such files alone even though no
    // row refers to them.
    for (const std::string& name : {orphan, std::string(".tmpAbc123"), std::string("notes.jpg")}) std::ofstream(appshots() / name) << "x";
    auto db = t.app().state<UtilityState>()->store.lock();
    // The sweep works on the store handed to it, so the test keeps the lock while calling it.
    ASSERT_TRUE(sweep_appshots(**db, appshots()));
    EXPECT_TRUE(fs::exists(appshots() / kept));
    EXPECT_FALSE(fs::exists(appshots() / orphan));
    EXPECT_TRUE(fs::exists(appshots() / ".tmpAbc123"));
    EXPECT_TRUE(fs::exists(appshots() / "notes.jpg"));
    // A missing folder counts as nothing to sweep, as on a start before any appshot was stored.
    EXPECT_TRUE(sweep_appshots(**db, appshots() / "missing"));
}

}  // namespace
}  // namespace kova_desktop::utility::tool_activity
