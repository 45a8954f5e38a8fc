#pragma once
// The HTTP/1.1 that the browser return server speaks: one request read from
// the front of a connection's input, and answers written out. Only what a
// browser's form post needs, within fixed bounds: a head of at most 8192
// bytes and 64 header lines, a body framed by Content-Length (nothing
// chunked), keep-alive.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova_desktop::login::browser_return {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent, query included
    HeaderList headers;  // in the order sent; values without surrounding blanks
    std::string body;
    bool keep_alive = true;

    // The first header of that name, compared without regard to case.
    const std::string* header(std::string_view name) const;
};

struct RequestLimits {
    std::size_t head_bytes = 8192;  // request line, header lines and the blank line
    std::size_t header_lines = 64;
    std::size_t body_bytes = 3072;
};

enum class RequestFraming {
    incomplete,       // more input is needed
    complete,         // `request` and `length` are set
    head_too_large,   // over the head's byte or line limit
    malformed,        // the head is not HTTP/1.x
    body_unreadable,  // the head is read (in `request`), its body cannot be: too long, chunked, bad length
};

struct RequestRead {
    RequestFraming framing = RequestFraming::incomplete;
    HttpRequest request;
    std::size_t length = 0;  // input bytes the complete request took
};

RequestRead read_request(std::string_view input, const RequestLimits& limits = {});

struct HttpAnswer {
    int status = 200;
    HeaderList headers;
    std::string body;
};

// The answer's bytes, with its length and date headers; `closing` adds
// "connection: close".
std::string write_answer(const HttpAnswer& answer, bool closing, std::chrono::system_clock::time_point now);

}  // namespace kova_desktop::login::browser_return
