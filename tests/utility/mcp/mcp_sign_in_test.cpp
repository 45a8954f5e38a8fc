// Signing in to a chat app: the one-shot loopback listener and its limits,
// the browser's callback with the expected state (and requests that are not
// it), and the authorisation page opened only inside the grant.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "fakes/browser/recording_browser_opener.hpp"
#include "support/test_app.hpp"
#include "utility/mcp/auth_callback.hpp"
#include "utility/mcp/auth_listeners.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using utility::mcp::AuthListeners;

std::uint16_t port_of(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    return static_cast<std::uint16_t>(std::stoi(url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size())));
}

// A client of the listener: connects, sends `request`, reads what comes back.
UniqueFd connect_to(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A failed connect comes back as an empty descriptor, so a test can ask whether a port is
    // still open with a plain bool.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}
// Shutting down the sending side tells the listener that nothing more comes, while the reply can
// still be read. The loop ends when the peer closes or the read fails, so a connection dropped
// without an answer gives "" and one never made gives "<no connection>". MSG_NOSIGNAL turns a
// write to a closed connection into an error instead of a SIGPIPE that would end the test program.
std::string exchange(std::uint16_t port, const std::string& request) {
    UniqueFd fd = connect_to(port);
    if (!fd) return "<no connection>";
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd.get(), SHUT_WR);
    std::string reply;
    char buffer[512];
    for (ssize_t got; (got = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
    return reply;
}

TEST(AuthListeners, AtMostEightPendingAndEachTakenOnce) {
    AuthListeners listeners;
    // Times are handed to open() and counted from here, so three minutes can pass without waiting
    // for them.
    const auto start = AuthListeners::Clock::now();
    std::vector<utility::mcp::OpenedListener> opened;
    for (int i = 0; i < 8; ++i) {
        auto listener = listeners.open(start + std::chrono::seconds(i));
        ASSERT_TRUE(listener) << listener.error().message;
        EXPECT_EQ(listener->id.size(), 32u);
        EXPECT_EQ(listener->url.find("http://127.0.0.1:"), 0u);
        EXPECT_EQ(listener->url.substr(listener->url.size() - 13), "/mcp/callback");
        opened.push_back(*listener);
    }
    // The oldest listener is ten seconds old at this time, so none has expired and the limit of
    // eight holds.
    auto ninth = listeners.open(start + 10s);
    ASSERT_FALSE(ninth);
    EXPECT_EQ(ninth.error().message, "Too many pending sign-ins");

    // Once the oldest is three minutes old it makes room, and its port closes.
    EXPECT_TRUE(connect_to(port_of(opened[0].url)));
    // At 180 seconds the first listener is exactly three minutes old and gives way. The second,
    // opened a second later, is 179 seconds old and stays, which the take below relies on.
    ASSERT_TRUE(listeners.open(start + 180s));
    EXPECT_FALSE(connect_to(port_of(opened[0].url)));

    ASSERT_TRUE(listeners.take(opened[1].id));
    auto again = listeners.take(opened[1].id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "Sign-in expired");
    // An id that was never handed out gets the same sentence as one already taken.
    EXPECT_EQ(listeners.take("0123456789abcdef0123456789abcdef").error().message, "Sign-in expired");
}

// An app with the launcher enabled, built afresh for each test, so pending listeners do not carry
// over from one to the next.
class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
    }
    testing::TestApp t;
};

// The finish call blocks on this thread while a second one plays the browser. Only the last
// request has the right method, path and state; whatever comes before it must leave the wait
// running.
TEST_F(SignInTest, OnlyTheExpectedCallbackIsAnsweredAndEndsTheWait) {
    auto listened = t.call("utility_mcp_auth_listen", "{}", "chat");
    ASSERT_TRUE(listened.ok()) << testing::error_text(listened);
    const std::string id = listened.json()["id"];
    const std::uint16_t port = port_of(listened.json()["url"]);

    std::vector<std::string> replies;
    std::thread browser([&] {
        // Gives the finish call below time to start, so that the requests arrive while it waits.
        std::this_thread::sleep_for(200ms);
        // This request and the next two are each wrong in one point: the method, a slash where the
        // question mark belongs, and the state in capitals. Each is closed without a byte in
        // reply.
        replies.push_back(exchange(port, "HEAD /mcp/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"));
        replies.push_back(exchange(port, "GET /mcp/callback/code=abc&state=xyz HTTP/1.1\r\n\r\n"));
        replies.push_back(exchange(port, "GET /mcp/callback?code=abc&state=XYZ HTTP/1.1\r\n\r\n"));
        {
            UniqueFd silent = connect_to(port);  // says nothing: dropped after two seconds
            // Longer than the two seconds, so it is the listener that ends this connection and not
            // the client.
            std::this_thread::sleep_for(2500ms);
        }
        // %79 is the letter y, so the state matches "xyz" only after decoding.
        replies.push_back(exchange(port, "GET /mcp/callback?code=abc&state=x%79z HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    });
    // The sign-in was started from the chat window and is finished from the launcher: the id
    // decides, not the window.
    auto finished = t.call("utility_mcp_auth_finish", Json{{"id", id}, {"expected", "xyz"}}.dump(), "launcher");
    // Joined before any assertion can return, because destroying a running std::thread ends the
    // program. It also makes the replies ready to read here.
    browser.join();
    ASSERT_TRUE(finished.ok()) << testing::error_text(finished);
    // The query is handed back as it was sent, with %79 still encoded.
    EXPECT_EQ(finished.json(), "code=abc&state=x%79z");
    // Four exchanges were recorded; the silent connection adds no entry.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0], "");
    EXPECT_EQ(replies[1], "");
    EXPECT_EQ(replies[2], "");
    EXPECT_EQ(replies[3], std::string(utility::mcp::kCallbackReply));
    // Fixes the length as well, since the comparison above would still hold if the constant itself
    // changed.
    EXPECT_EQ(replies[3].size(), 122u);

    // The finished call used up the id, so a second one finds nothing to wait for.
    EXPECT_EQ(testing::error_text(t.call("utility_mcp_auth_finish", Json{{"id", id}, {"expected", "xyz"}}.dump(), "chat")),
              "Sign-in expired");
    EXPECT_EQ(testing::error_text(t.call("utility_mcp_auth_listen", "{}", "main")),
              "Open AI in the launcher to use this feature.");
}

// Three threads take part: one sends single bytes, one sends the real callback once two bytes are
// out, and this one waits in the finish call. The slow line has 39 bytes, so at 1.5 seconds each
// it would take about 57 seconds to arrive.
TEST_F(SignInTest, AClientThatTricklesItsBytesDoesNotHoldUpTheCallback) {
    auto listened = t.call("utility_mcp_auth_listen", "{}", "chat");
    ASSERT_TRUE(listened.ok()) << testing::error_text(listened);
    const std::uint16_t port = port_of(listened.json()["url"]);

    // One byte every 1.5 seconds, on a new connection whenever one is closed;
    // it gives up by itself after 60 bytes.
    std::atomic<bool> finished = false;
    std::atomic<int> trickled = 0;
    const std::string request = "GET /mcp/callback?state=nope HTTP/1.1\r\n";
    std::thread trickler([&] {
        UniqueFd fd;
        for (int sent = 0; !finished && sent < 60; ++sent) {
            // A failed send means that the listener has closed the connection, so the same byte is
            // sent again on a new one. The index wraps round after 39 bytes.
            if (!fd || ::send(fd.get(), &request[sent % request.size()], 1, MSG_NOSIGNAL) != 1) {
                fd = connect_to(port);
                if (fd) ::send(fd.get(), &request[sent % request.size()], 1, MSG_NOSIGNAL);
            }
            ++trickled;
            // The 1.5 seconds are slept in steps of 100 ms, so the thread notices the end of the
            // test soon and the join is short.
            for (int i = 0; i < 15 && !finished; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    std::string reply;
    std::thread browser([&] {
        while (trickled < 2) std::this_thread::sleep_for(10ms);
        reply = exchange(port, "GET /mcp/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n");
    });
    auto answer = t.call("utility_mcp_auth_finish", Json{{"id", listened.json()["id"]}, {"expected", "xyz"}}.dump(), "chat");
    // Read before the threads are joined, so bytes sent during the clean-up do not count.
    const int trickled_by_then = trickled;
    finished = true;
    browser.join();
    trickler.join();
    ASSERT_TRUE(answer.ok()) << testing::error_text(answer);
    EXPECT_EQ(answer.json(), "code=abc&state=xyz");
    EXPECT_EQ(reply, std::string(utility::mcp::kCallbackReply));
    // A listener that read the trickling connection to its line's end
    // before looking at the next one would have answered only after the
    // whole line had trickled in.
    EXPECT_LT(trickled_by_then, static_cast<int>(request.size()))
        << "the callback was answered before the trickling client had sent one request line";
}

TEST_F(SignInTest, QuittingEndsASignInThatStillWaits) {
    auto listened = t.call("utility_mcp_auth_listen", "{}", "chat");
    ASSERT_TRUE(listened.ok()) << testing::error_text(listened);
    // A placeholder error with its own text, so a call that never answered could not pass for a
    // timeout.
    CommandOutcome answer = Error("not answered");
    std::thread waiting([&] {
        answer = t.call("utility_mcp_auth_finish", Json{{"id", listened.json()["id"]}, {"expected", "xyz"}}.dump(), "chat");
    });
    // Nothing makes the waiting thread reach its wait before this call, so a stop that comes first
    // has to end the sign-in as well.
    utility::mcp::stop_sign_in_waits(t.app());
    waiting.join();  // ends with the quit, not after three minutes
    EXPECT_EQ(testing::error_text(answer), "App sign-in timed out");
    EXPECT_FALSE(connect_to(port_of(listened.json()["url"]))) << "the listener is closed";
}

// Checks the parsing of the request line without a socket. The query runs to the first space or to
// the line's end, so "&HTTP/1.1" with no space before it stays part of the query. A carriage
// return inside the target gives no query at all.
TEST(ServeAuthCallback, TheQueryEndsWithTheTargetWithOrWithoutAVersion) {
    struct Case {
        const char* request;
        std::optional<std::string> query;
    } cases[] = {
        {"GET /mcp/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n", "code=abc&state=xyz"},
        {"GET /mcp/callback?state=xyz&code=abc\r\n\r\n", "state=xyz&code=abc"},
        {"GET /mcp/callback?code=abc&state=xyz\n", "code=abc&state=xyz"},
        {"GET /mcp/callback?state=x%79z&cq_3=x+y&HTTP/1.1\r\n\r\n", "state=x%79z&cq_3=x+y&HTTP/1.1"},
        {"GET /mcp/callback?state=xy\rz HTTP/1.1\r\n\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string request = c.request;
        // Keeps the newline, as the line would be read from a connection. A case without one would
        // give an empty line, because npos + 1 is 0.
        const std::string line = request.substr(0, request.find('\n') + 1);
        EXPECT_EQ(utility::mcp::callback_query(line, "xyz"), c.query) << c.request;
    }
}

TEST(AwaitAuthCallback, GivesUpAtItsLimit) {
    AuthListeners listeners;
    auto opened = listeners.open();
    ASSERT_TRUE(opened);
    // take() gives up the listener, which is moved into the wait. The 300 ms limit makes the
    // timeout quick to reach.
    auto waited = utility::mcp::await_auth_callback(std::move(listeners.take(opened->id).value()), "s", 300ms);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().message, "App sign-in timed out");
}

TEST_F(SignInTest, TheAuthorisationPageOpensOnlyInsideTheGrant) {
    // The cast holds only while the test app installs the recording opener. The app owns it, so
    // the pointer must not outlive the fixture.
    auto* browser = static_cast<testing::RecordingBrowserOpener*>(t.app().platform().browser.get());
    // The grant names the path /mcp, yet /authorize on the same host and port is accepted: the
    // origin is compared, not the path.
    const Json grant = {{"server", "http://localhost:3000/mcp"}};
    auto opened = t.call("utility_mcp_authorize",
                         Json{{"grant", grant}, {"url", "http://localhost:3000/authorize?state=a&redirect_uri=x"}}.dump(),
                         "chat");
    ASSERT_TRUE(opened.ok()) << testing::error_text(opened);
    EXPECT_EQ(browser->opened(), std::vector<std::string>{"http://localhost:3000/authorize?state=a&redirect_uri=x"});

    EXPECT_EQ(testing::error_text(t.call("utility_mcp_authorize",
                                         Json{{"grant", grant}, {"url", "https://login.example.org/authorize"}}.dump(), "chat")),
              "This destination is outside the app's approved origins.");
    // From here the opener records the address but reports failure.
    browser->answer = false;
    EXPECT_EQ(testing::error_text(t.call("utility_mcp_authorize",
                                         Json{{"grant", grant}, {"url", "http://localhost:3000/authorize"}}.dump(), "chat")),
              "Link could not be opened");
    // The first and the last address reached the opener; the one outside the grant was refused
    // before it.
    EXPECT_EQ(browser->opened().size(), 2u);
}

}  // namespace
}  // namespace kova_desktop
