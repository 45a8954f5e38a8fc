// The return server's HTTP framing: what one request at the front of a
// connection's input is, within the head and body limits.

#include <gtest/gtest.h>

#include "login/browser_return/return_http.hpp"

namespace kova_desktop::login::browser_return {
namespace {

// The declared length of 10 is exactly "ticket=" (7) plus "abc" (3), so cutting the last byte
// leaves a body that is one byte short.
constexpr const char* kPost =
    "POST /kova/desktop/f?x=1 HTTP/1.1\r\n"
    "Host: 127.0.0.1:5\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Content-Length: 10\r\n"
    "\r\n"
    "ticket=abc";

// A Host line is part of the result, which is what makes an added "host:" line a duplicate. Extra
// lines must bring their own line ending, because the final one here is the blank line that ends
// the head.
std::string head_with(const std::string& extra_lines, const char* version = "HTTP/1.1") {
    return std::string("POST /p ") + version + "\r\nHost: h\r\n" + extra_lines + "\r\n";
}

TEST(ReturnHttp, FramesOneRequestWithinTheLimits) {
    struct Case {
        const char* name;
        std::string input;
        RequestFraming framing;
    };
    // 64 lines of 6 bytes. With the Host line that makes 65, one over the limit; substr(6) removes
    // one line to land exactly on 64.
    std::string many_lines;
    for (int i = 0; i < 64; ++i) many_lines += "a: b\r\n";
    // The fixed text around the long value is 34 bytes: 18 for the request line, 9 for Host, 5 for
    // "x: " and its line end, 2 for the blank line. So 8192 - 34 fills the head exactly and 8192 -
    // 33 is one over. Oversized heads and bare line feeds are reported before the head ends, and a
    // bad length before any body arrives. The NUL case passes its size of 8, since a plain literal
    // would stop at the NUL. The huge length has 20 digits and exceeds 64 bits.
    std::vector<Case> cases = {
        {"whole post", kPost, RequestFraming::complete},
        {"head not ended", std::string(kPost).substr(0, 40), RequestFraming::incomplete},
        {"body not all there", std::string(kPost).substr(0, std::string(kPost).size() - 1),
         RequestFraming::incomplete},
        {"blank lines before the request", std::string("\r\n\r\n") + kPost, RequestFraming::complete},
        {"no body, no length", head_with(""), RequestFraming::complete},
        {"head at 8192 bytes", head_with("x: " + std::string(8192 - 34, 'a') + "\r\n"), RequestFraming::complete},
        {"head over 8192 bytes", head_with("x: " + std::string(8192 - 33, 'a') + "\r\n"),
         RequestFraming::head_too_large},
        {"endless head", "POST /p HTTP/1.1\r\nx: " + std::string(9000, 'a'), RequestFraming::head_too_large},
        {"64 header lines", head_with(many_lines.substr(6)), RequestFraming::complete},
        {"65 header lines", head_with(many_lines), RequestFraming::head_too_large},
        {"endless short lines", "POST /p HTTP/1.1\r\n" + many_lines + many_lines, RequestFraming::head_too_large},
        {"bare line feed", "POST /p HTTP/1.1\nHost: h\r\n\r\n", RequestFraming::malformed},
        {"bare line feed early", "POST /p HTTP/1.1\nHo", RequestFraming::malformed},
        {"carriage return in a value", head_with("x: a\rb\r\n"), RequestFraming::malformed},
        {"NUL in a value", head_with(std::string("x: a\0b\r\n", 8)), RequestFraming::malformed},
        {"folded line", head_with("x: a\r\n b\r\n"), RequestFraming::malformed},
        {"blank before the colon", head_with("x : a\r\n"), RequestFraming::malformed},
        {"no colon", head_with("xa\r\n"), RequestFraming::malformed},
        {"HTTP/2.0", head_with("", "HTTP/2.0"), RequestFraming::malformed},
        {"no version", "POST /p\r\n\r\n", RequestFraming::malformed},
        {"two blanks in the request line", "POST  /p HTTP/1.1\r\n\r\n", RequestFraming::malformed},
        {"two hosts", head_with("host: other\r\n"), RequestFraming::malformed},
        {"chunked body", head_with("Transfer-Encoding: chunked\r\n"), RequestFraming::body_unreadable},
        {"body over 3072 bytes", head_with("Content-Length: 3073\r\n"), RequestFraming::body_unreadable},
        {"body of 3072 bytes", head_with("Content-Length: 3072\r\n") + std::string(3072, 'a'),
         RequestFraming::complete},
        {"two lengths", head_with("Content-Length: 1\r\nContent-Length: 1\r\n") + "a",
         RequestFraming::body_unreadable},
        {"signed length", head_with("Content-Length: +1\r\n") + "a", RequestFraming::body_unreadable},
        {"huge length", head_with("Content-Length: 99999999999999999999\r\n"), RequestFraming::body_unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_request(c.input).framing, c.framing);
    }
}

TEST(ReturnHttp, KeepsTheRequestsPartsAndWhatFollows) {
    std::string second = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    // Two requests back to back, as a client may send them on a kept connection.
    std::string input = std::string(kPost) + second;
    auto read = read_request(input);
    ASSERT_EQ(read.framing, RequestFraming::complete);
    EXPECT_EQ(read.request.method, "POST");
    EXPECT_EQ(read.request.target, "/kova/desktop/f?x=1");
    EXPECT_EQ(read.request.body, "ticket=abc");
    EXPECT_TRUE(read.request.keep_alive);
    // Lookup ignores case and returns null for an absent header, so the pointer is checked before
    // it is read.
    ASSERT_NE(read.request.header("CONTENT-TYPE"), nullptr);
    EXPECT_EQ(*read.request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(read.request.header("origin"), nullptr);
    // length covers the head and body of the first request, so a caller that drops that many bytes
    // finds the next request at the front.
    EXPECT_EQ(input.substr(read.length), second) << "a pipelined request stays for the next read";

    EXPECT_EQ(*read_request(head_with("x:  \t padded\t \r\n")).request.header("x"), "padded");
    // "Close" counts inside a comma-separated list and in any case, and it wins over keep-alive
    // beside it.
    EXPECT_FALSE(read_request(head_with("Connection: keep-alive, Close\r\n")).request.keep_alive);
    // HTTP/1.0 without a Connection header defaults to closing.
    EXPECT_FALSE(read_request(head_with("", "HTTP/1.0")).request.keep_alive);
}

TEST(ReturnHttp, AnswersCarryLengthDateAndTheClose) {
    HttpAnswer answer{400, {{"cache-control", "no-store"}}, "nope"};
    // The time is passed in, which makes the date line predictable.
    auto epoch = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
    // The answer's own headers come first, then length, date and, when closing, the connection
    // line. The length of 4 is that of "nope".
    EXPECT_EQ(write_answer(answer, true, epoch),
              "HTTP/1.1 400 Bad Request\r\ncache-control: no-store\r\ncontent-length: 4\r\n"
              "date: Sun, 06 Nov 1994 08:49:37 GMT\r\nconnection: close\r\n\r\nnope");
    // An empty body still states a length of 0, so a client on a kept connection knows the answer
    // is over; without the close flag no connection line is written.
    EXPECT_EQ(write_answer(HttpAnswer{303, {{"location", "https://x/"}}, ""}, false, epoch),
              "HTTP/1.1 303 See Other\r\nlocation: https://x/\r\ncontent-length: 0\r\n"
              "date: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
}

}  // namespace
}  // namespace kova_desktop::login::browser_return
