/*
 * Sends workspace requests to a fake HTTPS service and checks what a caller gets back: a JSON
 * value, a sentence to show the user, or the way a stream ended. A fixture test registers a reply
 * with on(), calls the request functions with a session built on the service's base URL, then
 * looks at the result and at the requests the fake recorded. The fake is shared by the whole
 * suite, so its records are cleared before a test starts, and its exported environment must be in
 * place while requests run. A separate test covers how the session itself is read from memory
 * before a request can be made.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/keyring/keyring_double.hpp"
#include "connection/service_origin.hpp"
#include "connection/session_memory.hpp"
#include "connection/workspace_request.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"

namespace kova_desktop::connection {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::FakeWorkspaceService;

class WorkspaceRequestTest : public ::testing::Test {
protected:
    // One fake serves the whole suite, so its start is paid for once. The environment is exported
    // before the first test because requests depend on it: with KOVA_TEST_CA_FILE unset they end
    // in "Could not reach Kova", as the certificate test shows.
    static void SetUpTestSuite() {
        service_ = new FakeWorkspaceService();
        service_->export_environment();
    }
    // Deletes the fake after the last test of the suite; the null pointer keeps a later use from
    // reaching the deleted object.
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    // Several tests count the recorded requests or expect none, so the records of an earlier test
    // must be gone first.
    void SetUp() override { service_->clear_requests(); }

    // The cookie is already in name=value form; SendsCookieOriginAndJsonBody expects the service
    // to receive exactly this text.
    WorkspaceSession session() { return WorkspaceSession{service_base_url().value(), "__Host-kova_session=s3cret"}; }

    static FakeWorkspaceService* service_;
};
FakeWorkspaceService* WorkspaceRequestTest::service_ = nullptr;

// One row of the answer table. limit is the timeout handed to the request, and ok decides how
// expected is compared.
struct MappingCase {
    const char* name;
    FakeReply reply;
    std::chrono::milliseconds limit;
    bool ok;
    std::string expected;  // the JSON text on success, the sentence on failure
};

// Takes each reply through both steps a caller takes: the request, which can fail without an
// answer, and the decoding, which turns a status and body into a value or a sentence.
TEST_F(WorkspaceRequestTest, MapsAnswersToValuesOrSentences) {
    // Two redirects that differ in their bodies. They are decoded like other answers outside 2xx:
    // the JSON one yields its error text, the HTML one the general sentence.
    FakeReply redirect_json = FakeReply::json(302, R"({"error":"Moved along"})");
    redirect_json.header("Location", "/elsewhere");
    FakeReply redirect_html = FakeReply::text(302, "<a href=/elsewhere>moved</a>", "text/html");
    redirect_html.header("Location", "/elsewhere");
    // The head is held back for 5 s against a 700 ms limit, so the request ends without a status
    // and counts as not reached.
    FakeReply silent = FakeReply::json(200, "{}");
    silent.head_delay = 5s;
    // Here the head is not held back, only the body. The limit then cuts off a body of a known
    // answer, which gives "Invalid Kova response" and not "Could not reach Kova".
    FakeReply slow_body = FakeReply::json(200, "");
    slow_body.chunks = {"{\"a\":", "1}"};
    slow_body.chunk_delay = 5s;

    // For a refusal, a message string wins, even an empty one. A message of another type leads to
    // the general sign-in sentence without a look at error, which counts only when message is
    // absent. With repeated keys the last one wins: {"a":1,...,"a":2} reads as a = 2, inside
    // nested objects too.
    std::vector<MappingCase> cases = {
        {"2xx JSON", FakeReply::json(200, R"({"b":[1,2]})"), 5s, true, R"({"b":[1,2]})"},
        {"2xx null", FakeReply::json(200, "null"), 5s, true, "null"},
        {"2xx not JSON", FakeReply::text(200, "<html>ok</html>", "text/html"), 5s, false, "Invalid Kova response"},
        {"204 empty", FakeReply::text(204, ""), 5s, false, "Invalid Kova response"},
        {"500 HTML", FakeReply::text(500, "<h1>Oops</h1>", "text/html"), 5s, false, "Invalid Kova response"},
        {"repeated key", FakeReply::json(200, R"({"a":1,"b":{"c":true,"c":false},"a":2})"), 5s, true,
         R"({"a":2,"b":{"c":false}})"},
        {"401 repeated message", FakeReply::json(401, R"({"message":"first","message":"Your access ended"})"), 5s,
         false, "Your access ended"},
        {"401 message", FakeReply::json(401, R"({"message":"Your access ended"})"), 5s, false, "Your access ended"},
        {"401 empty message", FakeReply::json(401, R"({"message":""})"), 5s, false, ""},
        {"403 message not a string", FakeReply::json(403, R"({"message":5,"error":"ignored"})"), 5s, false,
         "Sign in again or check workspace access"},
        {"403 error", FakeReply::json(403, R"({"error":"No access to this workspace"})"), 5s, false,
         "No access to this workspace"},
        {"401 neither", FakeReply::json(401, R"({"detail":"x"})"), 5s, false, "Sign in again or check workspace access"},
        {"401 array", FakeReply::json(401, R"([1,2])"), 5s, false, "Sign in again or check workspace access"},
        {"401 string", FakeReply::json(401, R"("denied")"), 5s, false, "Sign in again or check workspace access"},
        {"redirect with JSON", redirect_json, 5s, false, "Moved along"},
        {"redirect with HTML", redirect_html, 5s, false, "Invalid Kova response"},
        {"no answer within the limit", silent, 700ms, false, "Could not reach Kova"},
        {"body still arriving at the limit", slow_body, 700ms, false, "Invalid Kova response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_->on("GET", "/api/case", c.reply);
        auto response = workspace_request_with_timeout(session(), "GET", "/api/case", nullptr, c.limit);
        // A request that got no answer has nothing to decode, so its own error is carried over and
        // both kinds of failure are compared the same way below.
        Result<Json> value = response ? decode_workspace_response(*response) : Result<Json>(response.error());
        // Must stop the test on a mismatch: the lines below read either the value or the error,
        // and the other one is not there.
        ASSERT_EQ(value.ok(), c.ok) << (value.ok() ? value->dump() : value.error().message);
        // Both texts are parsed and dumped again, so spacing in the table does not matter.
        if (c.ok)
            EXPECT_EQ(value->dump(), Json::parse(c.expected).dump());
        else
            EXPECT_EQ(value.error().message, c.expected);
    }
    // One check after the loop covers both redirects, since the records are cleared between tests
    // and not between rows.
    EXPECT_TRUE(service_->requests_to("/elsewhere").empty()) << "a redirect was followed";
}

TEST_F(WorkspaceRequestTest, SendsCookieOriginAndJsonBody) {
    service_->on("POST", "/api/echo", FakeReply::json(200, R"({"ok":true})"));
    // The keys are given out of order on purpose of the check below: zeta is written first but
    // arrives after alpha, because the JSON object sorts its keys.
    Json body = {{"zeta", 1}, {"alpha", "a"}};
    auto value = workspace_json(session(), "POST", "/api/echo?x=1", &body);
    ASSERT_TRUE(value.ok()) << value.error().message;
    // The fake finds the request by its path alone, while target still holds the query "?x=1".
    auto seen = service_->requests_to("/api/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/echo?x=1");
    EXPECT_EQ(seen[0].cookie, "__Host-kova_session=s3cret");
    EXPECT_EQ(seen[0].origin, service_->origin());
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(seen[0].body, R"({"alpha":"a","zeta":1})");

    // Without a body pointer the request carries neither a body nor a Content-Type header.
    service_->on("GET", "/api/plain", FakeReply::json(200, "[]"));
    ASSERT_TRUE(workspace_json(session(), "GET", "/api/plain").ok());
    auto plain = service_->requests_to("/api/plain");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(plain[0].body.empty());
    EXPECT_FALSE(plain[0].has_header("Content-Type"));
}

TEST_F(WorkspaceRequestTest, RefusesBadMethodsBeforeSending) {
    // A space cannot be part of an HTTP method; "GE T" would break up the request line.
    auto bad = workspace_request(session(), "GE T", "/api/x");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "Invalid request");
    // By URL rules both forms name another host, the first by keeping just the scheme of the base
    // address. A request there would take the session cookie along.
    for (const char* elsewhere : {"//example.test/api/x", "https://example.test/api/x"}) {
        auto away = workspace_request(session(), "GET", elsewhere);
        ASSERT_FALSE(away.ok()) << elsewhere;
        EXPECT_EQ(away.error().message, "Invalid request URL");
    }
    // The errors alone would not show that nothing was sent; the empty record does.
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(WorkspaceRequestTest, UnknownCertificateIsNoAnswer) {
    // Without the test CA, the fake's certificate is not trusted.
    unsetenv("KOVA_TEST_CA_FILE");
    auto response = workspace_request(session(), "GET", "/api/x");
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // tests after it would run without the CA.
    service_->export_environment();
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().message, "Could not reach Kova");
}

TEST_F(WorkspaceRequestTest, StreamDeliversPiecesAndStopsWhenAsked) {
    // Two events 50 ms apart, then a connection that stays open for 20 s. The service does not end
    // the stream in that time, so a quick end must come from the stop signal.
    FakeReply events = FakeReply::events({"data: one\n\n", "data: two\n\n"}, 50ms);
    events.hold_open = 20s;
    service_->on("POST", "/api/stream", events);
    runtime::StopSignal stop;
    std::string received;
    long status = 0;
    StreamHandler handler;
    // The handler holds a plain pointer, so the signal must outlive the transfer.
    handler.stop = &stop;
    handler.on_head = [&](long s, const std::vector<HttpHeader>&) {
        status = s;
        return true;
    };
    // A chunk need not match an event, so the search runs over everything received so far. The
    // callback still returns true after the trigger, which leaves the stop signal as the cause of
    // the end.
    handler.on_data = [&](std::string_view chunk) {
        received.append(chunk);
        if (received.find("two") != std::string::npos) stop.trigger();
        return true;
    };
    Json body = Json::object();
    auto started = std::chrono::steady_clock::now();
    auto result = workspace_stream(session(), "POST", "/api/stream", &body, 75s, handler);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->end, StreamEnd::stopped);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
    // 10 s lies well above the time the two events take and well below the 20 s hold and the 75 s
    // limit.
    EXPECT_LT(took, 10s) << "the transfer did not end when stopped";
}

TEST_F(WorkspaceRequestTest, StreamEndsCompleteAndReportsNoAnswer) {
    service_->on("GET", "/api/short", FakeReply::events({"a", "b"}));
    // Neither a stop signal nor a head callback is set; a stream works with on_data alone.
    StreamHandler handler;
    std::string received;
    handler.on_data = [&](std::string_view chunk) {
        received.append(chunk);
        return true;
    };
    auto done = workspace_stream(session(), "GET", "/api/short", nullptr, 5s, handler);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->end, StreamEnd::complete);
    EXPECT_EQ(received, "ab");

    FakeReply silent = FakeReply::json(200, "{}");
    silent.head_delay = 5s;
    service_->on("GET", "/api/silent", silent);
    // Unlike a plain request, a stream without an answer is a successful result whose end says
    // no_answer, so callers must look at end and not just at ok().
    auto none = workspace_stream(session(), "GET", "/api/silent", nullptr, 500ms, handler);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->end, StreamEnd::no_answer);
}

// The highest resident size of this process so far, in bytes.
std::uint64_t peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the factor 1024.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(WorkspaceRequestTest, HugeAndEndlessAnswersAreCutAtTheLimit) {
    constexpr std::uint64_t kHuge = std::uint64_t{3} << 29;  // 1.5 GiB, generated as it is sent
    // The JSON string is opened and then filled with x. The other replies vary how the excess
    // shows: with a length, in chunks without one, as a refusal, and by a single byte.
    FakeReply huge = FakeReply::json(200, R"({"id":")");
    huge.filler_bytes = kHuge;
    huge.filler = 'x';
    FakeReply endless = FakeReply::json(200, "[");
    endless.chunked = true;
    endless.filler_bytes = FakeReply::kEndless;
    FakeReply refusal = FakeReply::text(500, "<p>", "text/html");
    refusal.filler_bytes = kHuge;
    // "[1]" takes 3 bytes, so the filler brings the body to exactly kMaxAnswerBytes; one_over adds
    // one more byte.
    FakeReply at_limit = FakeReply::json(200, "[1]");
    at_limit.filler_bytes = kMaxAnswerBytes - 3;  // white space after the value
    FakeReply one_over = at_limit;
    one_over.filler_bytes += 1;

    const std::pair<const char*, FakeReply> cases[] = {
        {"1.5 GiB with its length", huge},
        {"endless, chunked", endless},
        {"1.5 GiB refusal", refusal},
        {"one byte over", one_over},
    };
    // The peak can only grow, so the difference after the loop is what these answers added. The
    // allowance of 128 MiB is 16 times the 8 MiB limit.
    const std::uint64_t peak_before = peak_resident_bytes();
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        service_->on("GET", "/api/huge", reply);
        auto response = workspace_request(session(), "GET", "/api/huge");
        // The request itself succeeds because a head arrived. The cut shows in body_too_large and
        // body_error, and decoding turns it into the sentence, for the 500 answer as well.
        ASSERT_TRUE(response.ok()) << response.error().message;
        EXPECT_TRUE(response->body_too_large);
        EXPECT_LE(response->body.size(), kMaxAnswerBytes);
        EXPECT_EQ(response->body_error, std::optional<std::string>(kAnswerTooLarge));
        auto value = decode_workspace_response(*response);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().message, "Kova response exceeds the 8 MiB limit");
    }
    // A few copies of the cap at most, far from the gigabytes sent.
    EXPECT_LT(peak_resident_bytes() - peak_before, std::uint64_t{128} << 20);

    // An answer of exactly the limit is read.
    service_->on("GET", "/api/huge", at_limit);
    // The limit is inclusive: the full 8 MiB are read and the white space after the value is
    // skipped.
    auto whole = workspace_json(session(), "GET", "/api/huge");
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(*whole, Json::array({1}));
}

TEST(RequireSession, AnswersTheSignInSentenceWithoutACookie) {
    SessionMemory memory(std::make_shared<testing::KeyringDouble>());
    auto none = require_session(memory);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, kSignInNeeded);

    {
        // The inner block releases the lock before require_session runs, which needs the same lock
        // and could otherwise wait for it without end.
        auto cookie = memory.cookie().lock();
        **cookie = "__Host-kova_session=v";
    }
    auto some = require_session(memory);
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(some->cookie, "__Host-kova_session=v");
    EXPECT_EQ(some->base_url.path(), "/");

    // A poisoned lock gives its own error although a cookie is still stored, so a broken session
    // is not mistaken for a missing sign-in.
    memory.cookie().poison();
    auto poisoned = require_session(memory);
    ASSERT_FALSE(poisoned.ok());
    EXPECT_EQ(poisoned.error().message, "Session lock");
}

}  // namespace
}  // namespace kova_desktop::connection
