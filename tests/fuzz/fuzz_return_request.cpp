// The sign-in return server's checks on arbitrary requests. Input lines:
// method, target, Host, Origin, Content-Type (an empty line: the header is
// absent), then the body. Only the one expected post passes, and only a
// well-formed ticket comes out of a body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "login/browser_return/browser_return.hpp"

using namespace kova_desktop::login::browser_return;

namespace {

constexpr std::string_view kPath = "/kova/desktop/flow-1";
constexpr std::string_view kHost = "127.0.0.1:41234";
constexpr std::string_view kOrigin = "https://kova.app";

std::string next_line(std::string_view& input) {
    auto end = input.find('\n');
    std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

bool ticket_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string method = next_line(input);
    const std::string target = next_line(input);
    const std::string host = next_line(input);
    const std::string origin = next_line(input);
    const std::string content_type = next_line(input);
    const std::string body(input);

    ReturnRequest request{method, target, host.empty() ? nullptr : &host, origin.empty() ? nullptr : &origin,
                          content_type.empty() ? nullptr : &content_type};
    if (accepts_request(request, std::string(kPath), std::string(kHost), std::string(kOrigin))) {
        FUZZ_REQUIRE(method == "POST");
        FUZZ_REQUIRE(target.substr(0, target.find('?')) == kPath);
        FUZZ_REQUIRE(host == kHost && origin == kOrigin);
        FUZZ_REQUIRE(content_type.rfind("application/x-www-form-urlencoded", 0) == 0);
    }

    if (auto ticket = ticket_from_body(body)) {
        FUZZ_REQUIRE(body == "ticket=" + *ticket);
        FUZZ_REQUIRE(!ticket->empty() && ticket->size() <= 2048);
        for (char c : *ticket) FUZZ_REQUIRE(ticket_character(c));
    }
    return 0;
}
