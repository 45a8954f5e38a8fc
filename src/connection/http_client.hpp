#pragma once
// The HTTP client under every request to the workspace service and the
// sign-in flow: libcurl with the system's trust store, no redirects, one
// time limit over the whole exchange, no verbose output in any build.
//
// A client value only carries settings; every exchange gets its own
// connection, so clients can be used from many threads at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::connection {

// The most that send() keeps of one answer body. Answers read whole are
// small JSON documents; a larger one is cut off in the transfer itself, so
// that a hostile or broken server cannot grow the process without end.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{8} * 1024 * 1024;
// The body_error of an answer cut off at kMaxAnswerBytes (callers' own
// sentences name the same 8 MiB).
inline constexpr const char* kAnswerTooLarge = "Answer exceeds the 8 MiB limit";

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;  // sent as is; none sends no body
};

struct HttpResponse {
    long status = 0;
    std::vector<HttpHeader> headers;  // in arrival order, names as sent
    std::string body;
    // Set when the head arrived but the body could not be read to its end
    // (connection lost, time limit reached while reading, or kAnswerTooLarge).
    std::optional<std::string> body_error;
    // The body grew past kMaxAnswerBytes: the transfer was ended there and
    // `body` holds at most that many bytes.
    bool body_too_large = false;

    // First header with this name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Where a streamed exchange ended.
enum class StreamEnd {
    complete,      // the whole body arrived
    no_answer,     // failed before the status line and headers arrived
    body_failed,   // the head arrived, the body did not finish
    stopped,       // the stop signal fired
    refused,       // a callback asked to end the transfer
};

struct StreamResult {
    StreamEnd end = StreamEnd::complete;
    long status = 0;
    std::string failure;  // libcurl's description for no_answer and body_failed
};

// Callbacks of a streamed exchange. They run on the calling thread.
struct StreamHandler {
    // The status and headers, once; answering false ends the transfer (refused).
    std::function<bool(long status, const std::vector<HttpHeader>& headers)> on_head;
    // Each piece of the body as it arrives; answering false ends the transfer (refused).
    std::function<bool(std::string_view chunk)> on_data;
    // Fired from anywhere: the transfer ends within about 100 ms (stopped).
    runtime::StopSignal* stop = nullptr;
};

struct HttpClientOptions {
    std::chrono::milliseconds limit{20000};  // the whole exchange, connect to last byte
    // Establishing the connection alone; libcurl's own default when absent.
    std::optional<std::chrono::milliseconds> connect_limit = std::nullopt;
    // Plain HTTP instead of HTTPS, for servers on this machine's loopback.
    bool plain_http = false;
    // No proxy, whatever the environment's proxy settings say.
    bool no_proxy = false;
    // Both plain HTTP and HTTPS, for addresses their owner has checked.
    bool any_web_scheme = false;
    // Connects to `host`:`port` only at these addresses (IPv6 in brackets),
    // never asking the resolver for that name.
    struct Pin {
        std::string host;
        std::uint16_t port = 0;
        std::vector<std::string> addresses;
    };
    std::optional<Pin> pin = std::nullopt;
    // The answer's Content-Length is read by the caller only: a value that
    // is no number (such as "-5") does not end the transfer. The body then
    // ends where the stream or the connection does, so the request asks the
    // server to close it; the caller checks what arrived.
    bool length_announced_only = false;
};

class HttpClient {
public:
    // Fails with libcurl's description when the library cannot be set up.
    static Result<HttpClient> build(HttpClientOptions options);

    // Sends the request and reads the whole answer, up to kMaxAnswerBytes of
    // body. An error means that no answer head arrived (network, TLS, time
    // limit); it carries libcurl's description. A body that fails later, or
    // grows past the limit, is reported in body_error.
    Result<HttpResponse> send(const HttpRequest& request) const;

    // Sends the request and hands the answer to the handler as it arrives;
    // the handler bounds what it keeps.
    StreamResult stream(const HttpRequest& request, StreamHandler& handler) const;

    std::chrono::milliseconds limit() const { return options_.limit; }

private:
    explicit HttpClient(HttpClientOptions options) : options_(options) {}
    HttpClientOptions options_;
};

// The extra trust anchor of test builds (KOVA_TEST_CA_FILE); none in release builds.
std::optional<std::string> test_ca_file();

}  // namespace kova_desktop::connection
