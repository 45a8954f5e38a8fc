/*
 * Drives a running browser-return server over loopback sockets and checks which posts it accepts
 * as a ticket, what it answers, and how it copes with slow, idle, churning and flooding clients.
 * The fixture opens a listener, builds the sign-in URL from its port and starts the server before
 * a test body runs. Complete requests mostly go through httplib; tests that need late or partial
 * bytes write to raw sockets. Accepted tickets come out of server_->tickets(), and a ticket still
 * waiting there makes the next post fail with 400. The timing tests rest on a connection living 2
 * seconds from accept, whatever it sends.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "core/unique_fd.hpp"
#include "login/browser_return/browser_return.hpp"

namespace kova_desktop::login::browser_return {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kOrigin = "https://kova.test";
constexpr const char* kUseCode = "Return to Kova and use the six-digit code.";

class BrowserReturnServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before start(), so the origin is in the environment when the server comes up. The
        // same origin is the default Origin of Post and the base of the sign-in URL, so the three
        // must stay equal for a default post to get 303.
        setenv("KOVA_TEST_SERVICE_ORIGIN", kOrigin, 1);
        start(kServerLifetime);
    }

    // Also called by tests that want a second server or a shorter lifetime. Dropping the old
    // server first means a test has one server at a time, and port_ then names the new one.
    void start(std::chrono::milliseconds lifetime) {
        server_.reset();
        auto listener = Listener::open();
        ASSERT_NE(listener, nullptr);
        // The port has to be read before the listener is moved into the server, and it is needed
        // twice: in the sign-in URL and in the requests the tests send.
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

    // Uses a new client, and so a new connection, per call. The result is false when no answer
    // came, for example on a refused connection, so callers check it before reading the status.
    // httplib does not follow redirects by default, which is why a 303 stays visible to the tests.
    httplib::Result send(const Post& post) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2, 0);
        // Longer than the 2 seconds a connection may live, so a server that cuts the connection
        // shows up as that and not as a client timeout.
        client.set_read_timeout(4, 0);
        httplib::Headers headers;
        if (post.host) headers.emplace("Host", *post.host);
        if (post.origin) headers.emplace("Origin", *post.origin);
        if (post.method == "GET") return client.Get(post.target, headers);
        return client.Post(post.target, headers, post.body, post.content_type ? post.content_type->c_str() : "");
    }

    // Gives tests a connection whose bytes they control. The kernel can complete the connect
    // before the server accepts it, so success does not prove that the server has picked it up. A
    // failed connect yields an invalid descriptor, which callers test with valid().
    UniqueFd connect_raw() const {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
        return fd;
    }

    std::string raw_post(const std::string& ticket) const {
        std::string body = "ticket=" + ticket;
        return "POST /kova/desktop/flow_1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nOrigin: " + kOrigin + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    std::unique_ptr<BrowserReturn> server_;
    int port_ = 0;
};

// Waits (at most `limit`) until the server closes the connection, reading
// and dropping what it sends; answers when that happened.
Clock::time_point closed_by_server(int fd, std::chrono::milliseconds limit) {
    auto give_up = Clock::now() + limit;
    char buffer[4096];
    while (Clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        // Short 50 ms waits keep the loop close to its limit even when the server stays quiet.
        if (::poll(&p, 1, 50) != 1) continue;
        // Zero is an orderly close and a negative result a reset; both count as closed.
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return Clock::now();
    }
    // Still open at the limit: the largest time point makes the callers' upper bound checks fail.
    return Clock::time_point::max();
}

// The server runs inside the test process, so the process's own resident size includes the
// server's buffers. The kernel reports kB: for "VmRSS:  5000 kB", stoul skips the blanks, stops at
// the unit and gives 5000, which becomes 5120000 bytes.
std::size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

TEST_F(BrowserReturnServer, AnswersEachKindOfRequest) {
    // 2048 characters is the longest ticket accepted, as the next test shows; the "too long" case
    // adds one to reach 2049.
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
    // Wrong method, path, host, origin or content type gives 403; a request that passes those but
    // has an unusable body gives 400. Percent signs are refused, not decoded, so "a%41" does not
    // become "aA". In the last case "ticket=" takes 7 bytes, leaving 3066 for a body of 3073.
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
    // A query after the path and a charset parameter after the content type are both allowed, and
    // the ticket has the full 2048 characters.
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

    // Sent before the first ticket is received, so the channel is still occupied.
    Post second;
    second.body = "ticket=second";
    auto refused = send(second);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << "a ticket is already waiting";

    // The first ticket survives the refused post, and the next line shows that the second was not
    // queued behind it.
    EXPECT_EQ(server_->tickets()->receive_for(1s), std::string(2048, 'T'));
    EXPECT_FALSE(server_->tickets()->receive_for(50ms).has_value());
}

TEST_F(BrowserReturnServer, ASilentConnectionHoldsUpNobody) {
    UniqueFd silent = connect_raw();
    ASSERT_TRUE(silent.valid());
    auto started = Clock::now();
    auto answer = send(Post{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 303);
    EXPECT_LT(Clock::now() - started, 1s) << "served beside the silent connection, not after it";
    auto closed = closed_by_server(silent.get(), 5s);
    // The clock starts after the connect, so the connection may already be slightly older than
    // measured; 100 ms of slack under 2 seconds covers that.
    EXPECT_GE(closed - started, 1900ms);
    EXPECT_LT(closed - started, 3s);
}

TEST_F(BrowserReturnServer, ASlowClientIsCutAtTwoSecondsWhileATicketIsAnswered) {
    auto connected = Clock::now();
    UniqueFd slow = connect_raw();
    ASSERT_TRUE(slow.valid());
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
        const std::string head = "POST /kova/desktop/flow_1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (std::size_t i = 0; !stop; ++i) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the test process. The failed send is also how this thread notices
            // the cut.
            if (::send(slow.get(), &head[i % head.size()], 1, MSG_NOSIGNAL) != 1) return;
            // 150 naps of 10 ms make 1.5 s between bytes, yet stop is noticed quickly. Bytes go
            // out at about 0 and 1.5 s, so a timeout renewed by each byte would close at 3.5 s,
            // beyond the 3 s bound below.
            for (int wait = 0; wait < 150 && !stop; ++wait) std::this_thread::sleep_for(10ms);
        }
    });
    auto answer = send(Post{});  // posted at the same moment
    auto answered = Clock::now();
    auto closed = closed_by_server(slow.get(), 6s);
    // Join before the first ASSERT: a failing ASSERT returns at once, and destroying a thread that
    // is still joinable terminates the process.
    stop = true;
    trickle.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 303);
    EXPECT_LT(answered - connected, 2500ms);
    EXPECT_GE(closed - connected, 2s);
    EXPECT_LT(closed - connected, 3s) << "one byte every 1.5 s does not keep a connection";
}

TEST_F(BrowserReturnServer, KeepAliveEndsTwoSecondsAfterAccept) {
    auto connected = Clock::now();
    UniqueFd kept = connect_raw();
    ASSERT_TRUE(kept.valid());
    // The request comes late: the time left after the answer is what
    // remains of the connection's 2 seconds, not a fresh idle period.
    std::this_thread::sleep_for(1s);
    std::string request = raw_post("first");
    ASSERT_EQ(::send(kept.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buffer[512];
    ssize_t n = ::recv(kept.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)).rfind("HTTP/1.1 303 ", 0), 0u);
    EXPECT_EQ(server_->tickets()->receive_for(1s), "first");

    auto closed = closed_by_server(kept.get(), 5s);
    // Measured from before the connect, so 2 s is a firm lower bound. The request went out at
    // about 1 s; a fresh 2 s idle period would close at about 3 s and miss the 2500 ms limit.
    EXPECT_GE(closed - connected, 2s);
    EXPECT_LT(closed - connected, 2500ms);
}

TEST_F(BrowserReturnServer, ManyIdleConnectionsDoNotStarveATicketPost) {
    // Holding the descriptors here keeps the 300 connections open while the ticket is posted.
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(connect_raw());
        ASSERT_TRUE(idle.back().valid());
    }
    auto started = Clock::now();
    auto answer = send(Post{});
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 303);
    EXPECT_LT(Clock::now() - started, 1500ms) << "not queued behind the idle connections";
}

TEST_F(BrowserReturnServer, ABrowserWhoseBytesComeLateIsAnsweredWhileAClientChurnsConnections) {
    // Four clients open and close connections as fast as they can.
    std::atomic<bool> stop = false;
    std::atomic<int> churned = 0;
    std::vector<std::thread> churners;
    for (int c = 0; c < 4; ++c)
        churners.emplace_back([&] {
            while (!stop) {
                UniqueFd fd = connect_raw();
                if (fd.valid()) ++churned;
            }
        });
    // The browser's post: its bytes arrive 50 ms after it connected.
    int answered = 0;
    for (int i = 0; i < 12; ++i) {
        UniqueFd browser = connect_raw();
        ASSERT_TRUE(browser.valid());
        std::this_thread::sleep_for(50ms);
        const std::string ticket = "late-" + std::to_string(i);
        const std::string post = raw_post(ticket);
        ASSERT_EQ(::send(browser.get(), post.data(), post.size(), MSG_NOSIGNAL), static_cast<ssize_t>(post.size()));
        std::string reply;
        char buffer[1024];
        // Reads until the status line is complete, since one recv may return less; a close or an
        // error also ends the loop, and the reply then does not count as answered.
        for (ssize_t got; reply.find("\r\n") == std::string::npos &&
                          (got = ::recv(browser.get(), buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(got));
        if (reply.rfind("HTTP/1.1 303 ", 0) == 0) ++answered;
        // Taking the ticket empties the channel for the next round, whose post would otherwise get
        // 400. The numbered ticket ties the delivery to this round.
        EXPECT_EQ(server_->tickets()->receive_for(5s), ticket) << i;
    }
    stop = true;
    for (auto& t : churners) t.join();
    EXPECT_EQ(answered, 12);
    EXPECT_GT(churned, 12) << "the churn went on";
}

TEST_F(BrowserReturnServer, AHeaderFloodStaysWithinAFixedMemoryCap) {
    const std::size_t before = resident_bytes();
    std::atomic<bool> stop = false;
    // Starts at the baseline, so the unsigned subtraction at the end cannot wrap. The sampler is
    // its sole writer, so checking and then storing needs no compare-and-swap.
    std::atomic<std::size_t> peak = before;
    std::thread sampler([&] {
        while (!stop) {
            std::size_t now = resident_bytes();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(5ms);
        }
    });
    // Each flooder sends one endless head, as fast as the server takes it,
    // and opens a new connection whenever one ends.
    std::atomic<int> refused_heads = 0;
    std::atomic<std::size_t> sent_bytes = 0;
    // Ends up as 591 lines of 111 bytes, 65601 in total, with no blank line among them, so the
    // head has no end.
    std::string lines;
    while (lines.size() < 64 * 1024) lines += "X-Flood: " + std::string(100, 'a') + "\r\n";
    std::vector<std::thread> flooders;
    for (int f = 0; f < 6; ++f) {
        flooders.emplace_back([&] {
            while (!stop) {
                UniqueFd fd = connect_raw();
                if (!fd.valid()) return;
                std::string head = "POST /kova/desktop/flow_1 HTTP/1.1\r\n";
                ::send(fd.get(), head.data(), head.size(), MSG_NOSIGNAL);
                while (!stop) {
                    // Must not block: with a full socket buffer the thread still has to look for
                    // an answer and see stop.
                    ssize_t n = ::send(fd.get(), lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    // Computed before the recv below, which may overwrite errno. EAGAIN means a
                    // full buffer, not a lost connection.
                    bool send_failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                    if (n > 0) sent_bytes += static_cast<std::size_t>(n);
                    char answer[64];
                    ssize_t got = ::recv(fd.get(), answer, sizeof answer, MSG_DONTWAIT);
                    bool receive_failed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                    if (got > 0 && std::string(answer, static_cast<std::size_t>(got)).rfind("HTTP/1.1 431 ", 0) == 0)
                        ++refused_heads;
                    if (got > 0 || send_failed || receive_failed) break;
                    // The buffer was full; a short nap avoids spinning until the server reads
                    // more.
                    if (n < 0) std::this_thread::sleep_for(1ms);
                }
            }
        });
    }
    // Lets the flood build up before the ticket is posted; the longer sleep afterwards gives the
    // sampler time to see growth.
    std::this_thread::sleep_for(300ms);
    auto answer = send(Post{});
    std::this_thread::sleep_for(1500ms);
    stop = true;
    for (auto& t : flooders) t.join();
    sampler.join();

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 303) << "the ticket is answered during the flood";
    EXPECT_GT(refused_heads, 0);
    EXPECT_GT(sent_bytes, 1u << 20) << "the flood went on";
    EXPECT_LT(peak - before, std::size_t{64} << 20) << "resident memory grew by " << ((peak - before) >> 20) << " MiB";
}

TEST_F(BrowserReturnServer, EndsWhenItsTimeIsUpOrItIsDropped) {
    // Replaces the fixture's server with one that lives 300 ms; 700 ms later it must be gone.
    start(300ms);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(send(Post{})) << "connections are refused after the server's lifetime";
    EXPECT_FALSE(server_->tickets()->receive_for(1s).has_value()) << "the channel is closed";

    start(kServerLifetime);
    ASSERT_TRUE(send(Post{}));
    // Taken while server_ still exists, because the channel is read after the server is destroyed.
    auto tickets = server_->tickets();
    server_.reset();
    EXPECT_FALSE(send(Post{}));
    // Waiting 0 ms proves the ticket was already stored, not delivered late.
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
