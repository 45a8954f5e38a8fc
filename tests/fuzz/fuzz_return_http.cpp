// The sign-in return server's reader on arbitrary connection bytes: the
// requests read from the front of the input (one after another, as
// keep-alive sends them), then its checks on each. Reading stays within its limits and keeps its
// framing however much more input follows; only the one expected post
// passes, and only a well-formed ticket comes out of a body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "login/browser_return/browser_return.hpp"
#include "login/browser_return/return_http.hpp"

using namespace kova_desktop::login::browser_return;

namespace {

const std::string kPath = "/kova/desktop/flow-1";
const std::string kHost = "127.0.0.1:41234";
const std::string kOrigin = "https://kova.app";

bool ticket_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool same_request(const HttpRequest& a, const HttpRequest& b) {
    return a.method == b.method && a.target == b.target && a.headers == b.headers && a.body == b.body &&
           a.keep_alive == b.keep_alive;
}

void check_request(const HttpRequest& request) {
    ReturnRequest checked{request.method, request.target, request.header("host"), request.header("origin"),
                          request.header("content-type")};
    if (accepts_request(checked, kPath, kHost, kOrigin)) {
        FUZZ_REQUIRE(request.method == "POST");
        FUZZ_REQUIRE(request.target.substr(0, request.target.find('?')) == kPath);
        FUZZ_REQUIRE(*checked.host == kHost && *checked.origin == kOrigin);
        FUZZ_REQUIRE(checked.content_type->rfind("application/x-www-form-urlencoded", 0) == 0);
    }
    if (auto ticket = ticket_from_body(request.body)) {
        FUZZ_REQUIRE(request.body == "ticket=" + *ticket);
        FUZZ_REQUIRE(!ticket->empty() && ticket->size() <= 2048);
        for (char c : *ticket) FUZZ_REQUIRE(ticket_character(c));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Tight limits as well as the server's own, so that inputs of a few
    // hundred bytes reach the limit checks too.
    const RequestLimits limits[] = {RequestLimits{}, RequestLimits{64, 3, 16}};
    for (const auto& limit : limits) {
        std::string_view rest = input;
        for (int served = 0; served < 16; ++served) {
            auto read = read_request(rest, limit);
            if (read.framing != RequestFraming::complete) break;
            const auto& request = read.request;
            FUZZ_REQUIRE(read.length > 0 && read.length <= rest.size());
            FUZZ_REQUIRE(request.body.size() <= limit.body_bytes);
            FUZZ_REQUIRE(request.headers.size() <= limit.header_lines);
            // The same request from exactly its own bytes, and none from one
            // byte fewer.
            auto exact = read_request(rest.substr(0, read.length), limit);
            FUZZ_REQUIRE(exact.framing == RequestFraming::complete && exact.length == read.length);
            FUZZ_REQUIRE(same_request(exact.request, request));
            FUZZ_REQUIRE(read_request(rest.substr(0, read.length - 1), limit).framing == RequestFraming::incomplete);
            check_request(request);
            rest.remove_prefix(read.length);
        }
    }
    return 0;
}
