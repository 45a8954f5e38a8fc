// The return server's HTTP framing on arbitrary bytes from a connection.
// Whatever arrives, the framing stays within its limits: a request it calls
// complete fits the head and body limits and is framed the same from its own
// bytes, and input it is still waiting on is shorter than the connection's
// input cap (head plus body), so a request that can still become valid is
// never cut by that cap.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "login/browser_return/return_http.hpp"

using namespace kova_desktop::login::browser_return;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const RequestLimits limits;
    RequestRead read = read_request(input, limits);
    switch (read.framing) {
        case RequestFraming::complete: {
            const HttpRequest& request = read.request;
            FUZZ_REQUIRE(read.length <= input.size());
            FUZZ_REQUIRE(read.length <= limits.head_bytes + limits.body_bytes);
            FUZZ_REQUIRE(request.body.size() <= limits.body_bytes);
            FUZZ_REQUIRE(request.headers.size() <= limits.header_lines);
            FUZZ_REQUIRE(!request.method.empty() && !request.target.empty());
            FUZZ_REQUIRE(input.substr(read.length - request.body.size(), request.body.size()) == request.body);
            for (const auto& [name, value] : request.headers) {
                FUZZ_REQUIRE(!name.empty());
                FUZZ_REQUIRE(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
            }
            RequestRead again = read_request(input.substr(0, read.length), limits);
            FUZZ_REQUIRE(again.framing == RequestFraming::complete && again.length == read.length);
            FUZZ_REQUIRE(again.request.body == request.body && again.request.target == request.target);
            break;
        }
        case RequestFraming::incomplete:
            FUZZ_REQUIRE(input.size() < limits.head_bytes + limits.body_bytes);
            break;
        default:
            break;
    }
    return 0;
}
