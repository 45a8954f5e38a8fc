// The MCP fetch proxy through the real command, over HTTPS on loopback to the
// fake service: the grant, the carried headers and limits, and replies read
// only up to the answer to the request.

#include <gtest/gtest.h>

#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/test_app.hpp"
#include "utility/mcp/grant.hpp"
#include "utility/mcp/mcp_fetch.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::FakeReply;
using utility::mcp::check_grant;
using utility::mcp::Grant;
using utility::mcp::is_final_rpc_event;

// Tests the proxy first in parts and then as a whole. The grant check, the header filter and the
// recognition of a final event are called directly with tables of input. The remaining tests send
// the utility_mcp_fetch command through a test app and judge it from two sides: the JSON or error
// it returns, and the requests that the fake service recorded. The service must have exported its
// environment before the app's setup is checked, which the fixture takes care of.
TEST(CheckGrant, TheServerAndItsApprovedProvidersOnly) {
    const std::string server = "https://mcp.example.com/mcp";
    // Targets are matched by origin after normalising, so MCP.example.com:443 equals the server
    // while port 8443 does not. Provider origins are held to a stricter form: upper case, an
    // explicit :443 or a path is refused, though a bare trailing slash passes.
    const struct {
        Grant grant;
        std::string target;
        const char* sentence;  // nullptr: allowed
    } cases[] = {
        {{server, std::nullopt}, "https://MCP.example.com:443/token", nullptr},
        {{server, std::vector<std::string>{"https://login.example.org/"}}, "https://login.example.org/authorize?x=1", nullptr},
        {{server, std::nullopt}, "https://login.example.org/authorize", "This destination is outside the app's approved origins."},
        {{server, std::nullopt}, "https://mcp.example.com:8443/mcp", "This destination is outside the app's approved origins."},
        {{server, std::vector<std::string>(7, "https://login.example.org")}, server, "Invalid identity-provider grant"},
        {{"http://localhost:3000/mcp", std::vector<std::string>{"https://login.example.org"}}, "http://localhost:3000/mcp",
         "Invalid identity-provider grant"},
        {{server, std::vector<std::string>{"https://login.example.org/oauth"}}, server,
         "Expected a public HTTPS identity-provider origin"},
        {{server, std::vector<std::string>{"https://Login.example.org"}}, server, "Expected a public HTTPS identity-provider origin"},
        {{server, std::vector<std::string>{"https://login.example.org:443"}}, server,
         "Expected a public HTTPS identity-provider origin"},
        {{server, std::vector<std::string>{"https://127.0.0.1"}}, server, "Expected a public HTTPS identity-provider origin"},
        {{server, std::vector<std::string>{"http://login.example.org"}}, server,
         "Use a public HTTPS hostname or an exact loopback server URL."},
        {{"https://10.0.0.1/mcp", std::nullopt}, server, "Use a public HTTPS hostname or an exact loopback server URL."},
        {{server, std::nullopt}, "https://mcp.example.com/#x", "Invalid app URL"},
    };
    for (const auto& c : cases) {
        // Several rows aim at the server itself and still fail because of a bad provider entry, so
        // the whole grant has to be valid before any target is allowed. A provider beside a
        // localhost server is refused as well.
        auto checked = check_grant(c.grant, c.target);
        if (!c.sentence) {
            EXPECT_TRUE(checked) << c.target << ": " << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked) << c.target;
        EXPECT_EQ(checked.error().message, c.sentence) << c.target;
    }
}

// Names are matched without regard to case but passed on in the caller's spelling. Anything else
// is dropped without an error: cookie and user-agent for their names, and the session id for its
// length, since 16384 bytes is one too many and 16383 still passes.
TEST(CarriedRequestHeaders, AllowedNamesInAnyCaseAndValuesWithinTheLimit) {
    auto carried = utility::mcp::carried_request_headers({{"Authorization", "Bearer t"},
                                                          {"cookie", "a=b"},
                                                          {"user-agent", "x"},
                                                          {"mcp-session-id", std::string(16384, 's')},
                                                          {"MCP-PROTOCOL-VERSION", std::string(16383, 'v')}});
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].name, "Authorization");
    EXPECT_EQ(carried[1].name, "MCP-PROTOCOL-VERSION");
    EXPECT_EQ(carried[1].value.size(), 16383u);
}

TEST(FinalRpcEvent, AnswerToTheRequestOnly) {
    const struct {
        const char* event;
        Json id;
        bool final;
    } cases[] = {
        {"event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n\n", 7, true},
        {"data: {\"id\":7,\"error\":{\"code\":-1}}\r\n\r\n", 7, true},
        {"data: {\"id\":\"7\",\"result\":{}}\n\n", 7, false},
        {"data: {\"id\":1.0,\"result\":{}}\n\n", 1, false},
        {"data: {\"id\":7,\"method\":\"notifications/progress\"}\n\n", 7, false},
        {"data: {\"id\":7,\n data: \"result\":{}}\n\n", 7, false},
        {"data: {\"id\":[1,\"a\"],\ndata:\t\"result\":null}\n\n", Json::array({1, "a"}), true},
        {"data: not json\n\n", 7, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_final_rpc_event(c.event, c.id), c.final) << c.event;
}

class McpFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        // Set straight in the state. It does not open the command to every window, as the "main"
        // row in the last test shows.
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
    }
    // The grant names /mcp whatever path is fetched; other paths work because a grant covers the
    // server's whole origin.
    CommandOutcome fetch(const std::string& method, const std::string& path, const Json& headers,
                         const std::optional<std::string>& body, const std::string& window = "chat") {
        Json input = {{"grant", {{"server", service.origin() + "/mcp"}}},
                      {"url", service.origin() + path},
                      {"method", method},
                      {"headers", headers}};
        // Without a body the key is left out rather than sent as null.
        if (body) input["body"] = *body;
        return t.call("utility_mcp_fetch", Json{{"input", input}}.dump(), window);
    }

    // Declared before the app and so destroyed after it: the service is still there while the app
    // shuts down.
    testing::FakeWorkspaceService service;
    testing::TestApp t;
};

// A 401 from the service is a successful outcome of the command, so the caller can read the status
// and the WWW-Authenticate header.
TEST_F(McpFetchTest, CarriesAllowedHeadersAndReturnsExposedOnes) {
    FakeReply reply = FakeReply::json(401, R"({"error":"unauthorized"})");
    reply.headers = {{"WWW-Authenticate", "Bearer resource_metadata=\"x\""},
                     {"Set-Cookie", "a=b"},
                     {"Mcp-Session-Id", "one"},
                     {"Mcp-Session-Id", "two"}};
    service.on("POST", "/mcp", reply);
    const Json headers = {{"AUTHORIZATION", "Bearer t"},
                          {"Content-Type", "application/json"},
                          {"Cookie", "c=d"},
                          {"User-Agent", "x"},
                          {"Mcp-Protocol-Version", "2025-06-18"}};
    auto outcome = fetch("POST", "/mcp", headers, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // Looks at the raw text because parsed JSON would hide the order: status comes first, then
    // headers.
    EXPECT_EQ(outcome.json_text().rfind("{\"status\":401,\"headers\":{", 0), 0u) << outcome.json_text().substr(0, 80);
    const Json answer = outcome.json();
    EXPECT_EQ(answer["status"], 401);
    EXPECT_EQ(answer["body"], R"({"error":"unauthorized"})");
    EXPECT_EQ(answer["headers"]["www-authenticate"], "Bearer resource_metadata=\"x\"");
    // Names come back in lower case, and of two headers with the same name the last value wins.
    EXPECT_EQ(answer["headers"]["mcp-session-id"], "two");
    EXPECT_FALSE(answer["headers"].contains("set-cookie"));

    auto sent = service.requests_to("/mcp");
    ASSERT_EQ(sent.size(), 1u);
    // Finds a header whatever its case; the marker text keeps a missing header apart from an empty
    // one.
    auto header = [&](const std::string& name) {
        for (const auto& [key, value] : sent[0].headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
        return std::string("<absent>");
    };
    EXPECT_EQ(header("authorization"), "Bearer t");
    EXPECT_EQ(header("cookie"), "<absent>");
    // The client may send a User-Agent of its own, so the check is just that the caller's value
    // was not used.
    EXPECT_NE(header("user-agent"), "x");
    EXPECT_EQ(header("mcp-protocol-version"), "2025-06-18");
    EXPECT_EQ(sent[0].body, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
}

TEST_F(McpFetchTest, ABodyWithoutAContentTypeIsSentWithoutOne) {
    service.on("POST", "/mcp", FakeReply::json(200, "{}"));
    auto outcome = fetch("POST", "/mcp", Json::object(), R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    auto sent = service.requests_to("/mcp");
    ASSERT_EQ(sent.size(), 1u);
    // An HTTP client may add a default Content-Type to a POST, so the test looks at what arrived
    // and not at what was asked for.
    for (const auto& [key, value] : sent[0].headers)
        EXPECT_NE(strcasecmp(key.c_str(), "content-type"), 0) << key << ": " << value;
    EXPECT_EQ(sent[0].body, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
}

TEST_F(McpFetchTest, AnEventStreamIsReadUpToTheAnswer) {
    const std::string notification = "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n\n";
    const std::string answer = "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"ok\":true}}\n\n";
    // The answer and a later event share one chunk, so the reader has to cut inside data it has
    // already received.
    FakeReply stream = FakeReply::events({notification, answer + "data: {\"after\":true}\n\n"});
    // The charset parameter must not keep the reply from being treated as an event stream.
    stream.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
    stream.hold_open = std::chrono::seconds(30);  // the server keeps the stream open
    service.on("POST", "/mcp", stream);
    const auto started = std::chrono::steady_clock::now();
    auto outcome = fetch("POST", "/mcp", Json::object(), R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // Waiting for the server to close would take the full 30 seconds, so finishing in under 20
    // shows that the reader stopped by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The earlier notification is kept, and the body ends with the blank line of the answer.
    EXPECT_EQ(outcome.json()["body"], notification + answer);

    // A batch has no id: the stream is read until the server ends it.
    FakeReply whole = FakeReply::events({notification, answer});
    whole.headers = {{"Content-Type", "text/event-stream"}};
    service.on("POST", "/batch", whole);
    Json input = {{"grant", {{"server", service.origin() + "/mcp"}}}, {"url", service.origin() + "/batch"},
                  {"method", "POST"}, {"headers", Json::object()}, {"body", R"([{"id":7}])"}};
    // Sent from the launcher window, which is admitted just as chat is.
    auto batch = t.call("utility_mcp_fetch", Json{{"input", input}}.dump(), "launcher");
    ASSERT_TRUE(batch.ok()) << testing::error_text(batch);
    EXPECT_EQ(batch.json()["body"], notification + answer);
}

TEST_F(McpFetchTest, HeaderValuesWithLineBreaksOrControlCharactersAreRefusedBeforeSending) {
    service.on("POST", "/mcp", FakeReply::json(200, "{}"));
    const struct {
        const char* name;
        // A std::string with an explicit length is needed for the row with a NUL: a plain literal
        // would end at "one" and be a valid value. The length of 7 is three letters, the NUL and
        // three letters.
        std::string value;
    } cases[] = {
        {"accept", "a\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\nX: "},
        {"authorization", "Bearer abc\r\nX-Injected: yes"},
        {"authorization", "Bearer abc\nX-Injected: yes"},
        {"authorization", "Bearer abc\rX-Injected: yes"},
        {"mcp-session-id", std::string("one\0two", 7)},
        {"mcp-session-id", "one\x7ftwo"},
        {"content-type", "application/json\x01"},
    };
    for (const auto& c : cases) {
        // The names used here are ones the proxy carries, so the value causes the refusal; a
        // header dropped for its name would let the request through.
        auto outcome = fetch("POST", "/mcp", Json{{c.name, c.value}}, R"({"jsonrpc":"2.0","id":1})");
        EXPECT_EQ(testing::error_text(outcome), "Invalid HTTP header value") << c.name;
    }
    // Covers the whole table at once. gtest builds the message just on failure, so front() is not
    // called on an empty list.
    EXPECT_TRUE(service.requests().empty()) << service.requests().front().path;

    // Tabs, spaces and bytes beyond ASCII are allowed in a value.
    auto allowed = fetch("POST", "/mcp", Json{{"authorization", "Bearer\ta b \xC3\xA9"}}, R"({"id":1})");
    ASSERT_TRUE(allowed.ok()) << testing::error_text(allowed);
    // Exactly one request, as none of the refused ones was sent.
    ASSERT_EQ(service.requests_to("/mcp").size(), 1u);
}

TEST_F(McpFetchTest, RefusalsAndLimits) {
    service.on("GET", "/moved", FakeReply::text(302, ""));
    // These two bytes are not valid UTF-8, and the body has to fit into a JSON string.
    service.on("GET", "/binary", FakeReply::text(200, "\xFF\xFE", "application/json"));
    FakeReply big = FakeReply::text(200, "");
    // 6 MiB is 6 * 1024 * 1024 = 6291456 bytes; this is one more, and the reply below has exactly
    // that size.
    big.filler_bytes = 6291457;
    service.on("GET", "/big", big);
    FakeReply exact = FakeReply::text(200, "");
    exact.filler_bytes = 6291456;
    service.on("GET", "/exact", exact);
    service.on("POST", "/mcp", FakeReply::json(200, "{}"));

    // Methods are compared exactly, so lower-case post is refused like PUT. The body of 524289
    // bytes is one over 512 * 1024. The last row fails because of its window.
    const struct {
        std::string method;
        std::string path;
        std::optional<std::string> body;
        std::string window;
        const char* sentence;
    } cases[] = {
        {"post", "/mcp", std::nullopt, "chat", "Unsupported MCP request"},
        {"PUT", "/mcp", std::nullopt, "chat", "Unsupported MCP request"},
        {"GET", "/moved", std::nullopt, "chat", "App redirects are blocked. Use the final server endpoint."},
        {"GET", "/binary", std::nullopt, "chat", "Invalid MCP response encoding"},
        {"GET", "/big", std::nullopt, "chat", "MCP response exceeds 6 MiB"},
        {"POST", "/mcp", std::string(524289, ' '), "chat", "MCP request exceeds 512 KiB"},
        {"GET", "/mcp", std::nullopt, "main", "Open AI in the launcher to use this feature."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::error_text(fetch(c.method, c.path, Json::object(), c.body, c.window)), c.sentence) << c.path;

    // Exactly 512 KiB passes. The spaces are not JSON, so a body without a readable request is
    // still sent on.
    auto at_limit = fetch("POST", "/mcp", Json::object(), std::string(524288, ' '));
    EXPECT_TRUE(at_limit.ok()) << testing::error_text(at_limit);
    auto exact_reply = fetch("GET", "/exact", Json::object(), std::nullopt);
    ASSERT_TRUE(exact_reply.ok()) << testing::error_text(exact_reply);
    // The full size must come back, so a reply at the limit is neither refused nor cut short.
    EXPECT_EQ(exact_reply.json()["body"].get<std::string>().size(), 6291456u);
}

}  // namespace
}  // namespace kova_desktop
