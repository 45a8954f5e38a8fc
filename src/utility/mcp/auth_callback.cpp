#include "utility/mcp/auth_callback.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "connection/url.hpp"
#include "runtime/connection_server.hpp"
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::mcp {
namespace {

constexpr std::size_t kMaxRequestLine = 8192;
constexpr std::string_view kCallbackPath = "/mcp/callback?";
// A request line that has not arrived this long after accept never counts.
constexpr std::chrono::milliseconds kConnectionTime{2000};
constexpr std::size_t kOpenConnections = 16;

// What the waiting thread learns from the serving thread.
struct CallbackWait {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> query;  // set once the reply has gone out
    bool over = false;                 // serving ended, or the wait was stopped
};

// The request line at the front of a connection's input: up to and
// including the first line feed, or the first 8192 bytes when they hold
// none. Nothing while more may come.
std::optional<std::string_view> request_line(std::string_view input) {
    if (auto end = input.find('\n'); end != std::string_view::npos && end < kMaxRequestLine)
        return input.substr(0, end + 1);
    if (input.size() >= kMaxRequestLine) return input.substr(0, kMaxRequestLine);
    return std::nullopt;
}

runtime::ConnectionStep serve_input(std::string& input, bool input_ended, const std::string& expected,
                                    const std::shared_ptr<CallbackWait>& wait) {
    auto line = request_line(input);
    if (!line) return {"", input_ended};  // a request line cut short is no callback
    auto query = callback_query(*line, expected);
    input.clear();
    if (!query) return {"", true};  // not the callback: no answer at all
    runtime::ConnectionStep step{std::string(kCallbackReply), true};
    step.last = true;
    step.on_sent = [wait, query = std::move(*query)] {
        std::lock_guard lock(wait->mutex);
        wait->query = query;
    };
    return step;
}

}  // namespace

const std::string_view kCallbackReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
    "Sign-in received. Return to Kova.";

std::optional<std::string> callback_query(std::string_view request_line, const std::string& expected) {
    if (!chat::valid_utf8(request_line) || request_line.substr(0, 4) != "GET ") return std::nullopt;
    std::string_view target = request_line.substr(4);
    // The target ends at the blank before the version, or at the line's end
    // when a request line has no version.
    if (auto end = target.find_first_of(" \r\n"); end != std::string_view::npos) target = target.substr(0, end);
    if (target.substr(0, kCallbackPath.size()) != kCallbackPath) return std::nullopt;
    const std::string_view query = target.substr(kCallbackPath.size());

    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::string_view pair = query.substr(start, (amp == std::string_view::npos ? query.size() : amp) - start);
        const auto equals = pair.find('=');
        const std::string value = equals == std::string_view::npos ? "" : connection::form_decode(pair.substr(equals + 1));
        if (connection::form_decode(pair.substr(0, equals)) == "state" && value == expected) return std::string(query);
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

Result<std::string> await_auth_callback(UniqueFd listener, const std::string& expected, std::chrono::milliseconds limit,
                                        runtime::StopSignal stop) {
    auto wait = std::make_shared<CallbackWait>();
    auto finish = [wait] {
        std::lock_guard lock(wait->mutex);
        wait->over = true;
        wait->changed.notify_all();
    };
    runtime::ServeLimits limits;
    limits.connection_deadline = kConnectionTime;
    limits.max_connections = kOpenConnections;
    limits.max_input = kMaxRequestLine;
    limits.lifetime = limit;
    runtime::ConnectionServer::Hooks hooks;
    hooks.handle = [wait, expected](std::string& input, bool input_ended) {
        return serve_input(input, input_ended, expected, wait);
    };
    hooks.ended = finish;
    auto server = KOVA_TRY(runtime::ConnectionServer::start(std::move(listener), limits, std::move(hooks)));

    const std::uint64_t stop_id = stop.on_stop(finish);
    {
        std::unique_lock lock(wait->mutex);
        wait->changed.wait(lock, [&] { return wait->over; });
    }
    stop.forget(stop_id);
    server.reset();  // closes the listener and whatever is still open

    std::lock_guard lock(wait->mutex);
    if (wait->query) return *wait->query;
    return Error("App sign-in timed out");
}

}  // namespace kova_desktop::utility::mcp
