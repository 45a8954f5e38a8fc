// The sign-in listener's reading of a browser's request, on arbitrary bytes
// sent over a real socket pair. A request is answered only when its line is
// a GET of /mcp/callback whose query names the expected state; then the
// answer is the query exactly as sent and the browser gets the fixed reply;
// otherwise nothing at all is written back.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"
#include "fuzz_check.hpp"
#include "utility/mcp/auth_callback.hpp"

using namespace kova_desktop;
using namespace kova_desktop::utility::mcp;

namespace {

constexpr std::string_view kExpectedState = "s7-Kq_3";

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The socket buffer holds the whole request, so one thread can write it
    // all before the listener reads.
    if (size > 65536) return 0;
    int ends[2];
    FUZZ_REQUIRE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    UniqueFd browser(ends[0]), listener_side(ends[1]);
    std::string_view request(reinterpret_cast<const char*>(data), size);
    while (!request.empty()) {
        const ssize_t sent = ::send(browser.get(), request.data(), request.size(), MSG_NOSIGNAL);
        FUZZ_REQUIRE(sent > 0);
        request.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(browser.get(), SHUT_WR);  // the listener reads to the end, never waits

    const auto query = serve_auth_callback(listener_side.get(), std::string(kExpectedState));
    const std::string reply = read_all(browser.get());
    const std::string_view sent(reinterpret_cast<const char*>(data), size);
    if (!query) {
        FUZZ_REQUIRE(reply.empty());
        return 0;
    }
    FUZZ_REQUIRE(reply == kCallbackReply);
    const std::string target = "GET /mcp/callback?" + *query;
    FUZZ_REQUIRE(sent.starts_with(target));
    // The query ends where the target does: before a space or the line's end.
    FUZZ_REQUIRE(query->find_first_of(" \r\n") == std::string::npos);
    return 0;
}
