#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "login/browser_return/browser_return.hpp"

namespace kova_desktop::login::browser_return {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOrigin = "https://kova.test";
constexpr const char* kUseCode = "Return to Kova and use the six-digit code.";

class BrowserReturnServer : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KOVA_TEST_SERVICE_ORIGIN", kOrigin, 1);
        start(kServerLifetime);
    }

    void start(std::chrono::milliseconds lifetime) {
        server_.reset();
        auto listener = Listener::open();
        ASSERT_NE(listener, nullptr);
        port_ = listener->port();
        auto sign_in = connection::Url::parse("https://kova.test/desktop-login?port=" + std::to_string(port_));
        server_ = start_browser_return(std::move(listener), port_, "flow_1", *sign_in, lifetime);
    }

    struct Post {
        std::string method = "POST";
        std::string target = "/kova/desktop/flow_1";
        std::optional<std::string> host;  // default: the right one
        std::optional<std::string> origin = std::string(kOrigin);
        std::optional<std::string> content_type = std::string("application/x-www-form-urlencoded");
        std::string body = "ticket=abc";
    };

    httplib::Result send(const Post& post) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(4, 0);
        httplib::Headers headers;
        if (post.host) headers.emplace("Host", *post.host);
        if (post.origin) headers.emplace("Origin", *post.origin);
        if (post.method == "GET") return client.Get(post.target, headers);
        return client.Post(post.target, headers, post.body, post.content_type ? post.content_type->c_str() : "");
    }

    std::unique_ptr<BrowserReturn> server_;
    int port_ = 0;
};

TEST_F(BrowserReturnServer, AnswersEachKindOfRequest) {
    std::string long_ticket(2048, 'a');
    struct Case {
        const char* name;
        Post post;
        int status;
    };
    auto with = [](auto change) {
        Post p;
        change(p);
        return p;
    };
    std::vector<Case> cases = {
        {"wrong method", with([](Post& p) { p.method = "GET"; }), 403},
        {"wrong path", with([](Post& p) { p.target = "/kova/desktop/flow_2"; }), 403},
        {"localhost host", with([&](Post& p) { p.host = "localhost:" + std::to_string(port_); }), 403},
        {"no origin", with([](Post& p) { p.origin.reset(); }), 403},
        {"other origin", with([](Post& p) { p.origin = "https://evil.test"; }), 403},
        {"upper-case type", with([](Post& p) { p.content_type = "APPLICATION/X-WWW-FORM-URLENCODED"; }), 403},
        {"other type", with([](Post& p) { p.content_type = "text/plain"; }), 403},
        {"empty ticket", with([](Post& p) { p.body = "ticket="; }), 400},
        {"ticket too long", with([&](Post& p) { p.body = "ticket=" + long_ticket + "a"; }), 400},
        {"percent sign", with([](Post& p) { p.body = "ticket=a%41"; }), 400},
        {"plus sign", with([](Post& p) { p.body = "ticket=a+b"; }), 400},
        {"second field", with([](Post& p) { p.body = "ticket=abc&x=1"; }), 400},
        {"other field", with([](Post& p) { p.body = "code=123456"; }), 400},
        {"body over 3072 bytes", with([](Post& p) { p.body = "ticket=" + std::string(3073 - 7, 'a'); }), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = send(c.post);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->get_header_value("cache-control"), "no-store");
        EXPECT_EQ(answer->get_header_value("referrer-policy"), "no-referrer");
        EXPECT_EQ(answer->body, c.status == 400 ? kUseCode : "");
        // The HTTP server labels a text body text/plain; empty answers carry no type.
        if (c.status == 403) {
            EXPECT_FALSE(answer->has_header("Content-Type"));
        }
    }
    // None of those reached the channel.
    EXPECT_FALSE(server_->tickets()->receive_for(0ms).has_value());
}

TEST_F(BrowserReturnServer, HandsOneTicketToThePollAndSendsTheBrowserBack) {
    Post first;
    first.target = "/kova/desktop/flow_1?from=page";
    first.content_type = "application/x-www-form-urlencoded; charset=UTF-8";
    first.body = "ticket=" + std::string(2048, 'T');
    auto accepted = send(first);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 303);
    EXPECT_EQ(accepted->get_header_value("location"),
              "https://kova.test/desktop-login?port=" + std::to_string(port_) + "&returned=1");
    EXPECT_TRUE(accepted->body.empty());

    Post second;
    second.body = "ticket=second";
    auto refused = send(second);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << "a ticket is already waiting";

    EXPECT_EQ(server_->tickets()->receive_for(1s), std::string(2048, 'T'));
    EXPECT_FALSE(server_->tickets()->receive_for(50ms).has_value());
}

TEST_F(BrowserReturnServer, ASilentConnectionIsClosedAndTheNextOneServed) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto answer = send(Post{});  // waits behind the silent connection
    ::close(fd);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 303);
}

TEST_F(BrowserReturnServer, EndsWhenItsTimeIsUpOrItIsDropped) {
    start(300ms);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(send(Post{})) << "connections are refused after the server's lifetime";
    EXPECT_FALSE(server_->tickets()->receive_for(1s).has_value()) << "the channel is closed";

    start(kServerLifetime);
    ASSERT_TRUE(send(Post{}));
    auto tickets = server_->tickets();
    server_.reset();
    EXPECT_FALSE(send(Post{}));
    EXPECT_EQ(tickets->receive_for(0ms), "abc") << "a ticket sent before the end can still be received";
    EXPECT_FALSE(tickets->receive_for(1s).has_value());
}

TEST(BrowserReturnListener, ClosingAnUnusedListenerFreesThePort) {
    auto listener = Listener::open();
    ASSERT_NE(listener, nullptr);
    int port = listener->port();
    listener.reset();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1, 0);
    EXPECT_FALSE(client.Get("/"));
}

}  // namespace
}  // namespace kova_desktop::login::browser_return
