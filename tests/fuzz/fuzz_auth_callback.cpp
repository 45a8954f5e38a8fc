// The sign-in listener's reading of a browser's request line, on arbitrary
// bytes. A line is a callback only when it is a GET of /mcp/callback whose
// query names the expected state; then the answer is the query exactly as
// sent, ending where the target does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "utility/mcp/auth_callback.hpp"

using namespace kova_desktop::utility::mcp;

namespace {

constexpr std::string_view kExpectedState = "s7-Kq_3";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    // The listener hands over the first line with its line feed.
    if (auto end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end + 1);

    const auto query = callback_query(line, std::string(kExpectedState));
    if (!query) return 0;
    FUZZ_REQUIRE(line.starts_with("GET /mcp/callback?" + *query));
    // The query ends where the target does: before a space or the line's end.
    FUZZ_REQUIRE(query->find_first_of(" \r\n") == std::string::npos);
    FUZZ_REQUIRE(query->find("state=") != std::string::npos);
    return 0;
}
