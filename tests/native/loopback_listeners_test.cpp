// Who listens on a loopback port: the kernel's TCP tables read from real
// tables (captured with listeners of root and of `nobody`), and the real
// tables of this machine against real sockets.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "native/linux/proc_net_tcp.hpp"
#include "native/loopback_listeners.hpp"

namespace kova_desktop::native {
namespace {

// A file that cannot be opened gives an empty string, which the table test rules out before it
// uses the text.
std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(KOVA_SOURCE_DIR) / "tests/fixtures/proc_net" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Uids = std::optional<std::vector<std::uint32_t>>;
// An empty list is still an answer, that nobody listens, and does not equal nullopt, which means
// the text could not be read as a table.
Uids uids(std::initializer_list<std::uint32_t> list) { return std::vector<std::uint32_t>(list); }

// The tables hold, of root (0): 127.0.0.1:21501 (listening, with two
// connections), 0.0.0.0:21502, [::]:21503, 127.0.0.2:21504, [::1]:21505 and
// 0.0.0.0:2024; of nobody (65534): 127.0.0.1:21434 (with a connection),
// [::]:21435, 0.0.0.0:21436 and [::ffff:127.0.0.1]:21437.
TEST(ProcNetTcp, ListenersAConnectionTo127001CanReach) {
    const std::string tcp = fixture("tcp"), tcp6 = fixture("tcp6");
    ASSERT_FALSE(tcp.empty());
    ASSERT_FALSE(tcp6.empty());
    struct Case {
        const char* name;
        // Refers to the fixture strings without copying them. The header-only case creates a
        // temporary string, which lives as long as the array because brace initialisation binds it
        // to this reference.
        const std::string& table;
        TcpTable kind;
        std::uint16_t port;
        Uids owners;
    } cases[] = {
        {"another user's loopback listener, its connection skipped", tcp, TcpTable::ipv4, 21434, uids({65534})},
        {"another user's any-address listener", tcp, TcpTable::ipv4, 21436, uids({65534})},
        {"another user's dual-stack listener", tcp6, TcpTable::ipv6, 21435, uids({65534})},
        {"another user's mapped loopback listener", tcp6, TcpTable::ipv6, 21437, uids({65534})},
        {"this user's loopback listener, its connections skipped", tcp, TcpTable::ipv4, 21501, uids({0})},
        {"this user's any-address listener", tcp, TcpTable::ipv4, 21502, uids({0})},
        {"this user's dual-stack listener", tcp6, TcpTable::ipv6, 21503, uids({0})},
        {"another loopback address is not reached", tcp, TcpTable::ipv4, 21504, uids({})},
        {"::1 is not reached", tcp6, TcpTable::ipv6, 21505, uids({})},
        {"a port in the other table only", tcp, TcpTable::ipv4, 21435, uids({})},
        {"nothing on the port", tcp, TcpTable::ipv4, 11434, uids({})},
        {"only the header", "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n",
         TcpTable::ipv4, 21434, uids({})},
    };
    for (const auto& c : cases) EXPECT_EQ(loopback_listener_uids(c.table, c.kind, c.port), c.owners) << c.name;
}

TEST(ProcNetTcp, TextThatIsNotATableIsNoAnswer) {
    const std::string header = fixture("tcp").substr(0, fixture("tcp").find('\n') + 1);
    // The first three texts lack the real header. Each later row breaks one thing: it stops after
    // the state, its address has no port, its uid is not a number, or it has a G among the hex
    // digits. The answer must be nullopt and not an empty list, or a damaged table would read as a
    // port without a listener.
    for (const std::string& text : {std::string(), std::string("no table here"), std::string("sl local\n"),
                                   header + "   0: 0100007F:53BA 00000000:0000 0A\n",
                                   header + "   0: 0100007F 00000000:0000 0A 0:0 00:0 0 65534 0 1\n",
                                   header + "   0: 0100007F:53BA 00000000:0000 0A 0:0 00:0 0 nobody 0 1\n",
                                   header + "   0: 0100007G:53BA 00000000:0000 0A 0:0 00:0 0 65534 0 1\n"})
        EXPECT_EQ(loopback_listener_uids(text, TcpTable::ipv4, 21434), std::nullopt) << text;
}

// A socket of this process on 127.0.0.1, bound to a free port.
UniqueFd loopback_socket(std::uint16_t& port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The zeroed struct leaves the port at 0, which lets the kernel pick a free one; getsockname
    // then writes the choice back into the same struct. On failure the caller gets an empty
    // descriptor and its port is untouched.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return UniqueFd();
    port = ntohs(address.sin_port);
    return socket;
}

TEST(LoopbackListeners, ThisUsersListenerAndABoundPortWithoutOne) {
    auto listeners = make_proc_loopback_listeners();
    std::uint16_t port = 0;
    // Stays open for the whole test, so the port remains this process's between the two questions
    // and only listen changes the answer.
    UniqueFd socket = loopback_socket(port);
    ASSERT_TRUE(socket);
    // Bound but not listening: the port is held, and nothing listens on it.
    EXPECT_EQ(listeners->owner_of(port), ListenerOwner::none);
    ASSERT_EQ(::listen(socket.get(), 4), 0);
    EXPECT_EQ(listeners->owner_of(port), ListenerOwner::this_user);
}

TEST(LoopbackListeners, AnotherUsersListenerIsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can listen as another user";
    // The ready pipe brings the child's port to the test; the hold pipe keeps the child, and so
    // its listener, alive until the test closes its end.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the test process has other threads.
        ::close(ready[0]);
        ::close(hold[1]);  // so that the test closing its end is the end of the wait
        std::uint16_t port = 0;
        // The group is changed first: once the uid is no longer root, the process may not switch
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(3);
        port = ntohs(address.sin_port);
        // Sent only after listen has succeeded, so once the port arrives the kernel already has
        // the listener.
        if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(4);
        char byte;
        (void)::read(hold[0], &byte, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    std::uint16_t port = 0;
    // If the child exits early, the last write end closes with it, because the test has closed its
    // own copy, and read returns 0 instead of blocking.
    const bool listening = ::read(ready[0], &port, sizeof port) == sizeof port;
    ::close(ready[0]);
    // Asked while the hold pipe is still open; once it closes, the child exits and its listener is
    // gone.
    const ListenerOwner owner = listening ? make_proc_loopback_listeners()->owner_of(port) : ListenerOwner::unknown;
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the child has been released and reaped, so a failure leaves no process
    // behind. The status is the raw wait value: on Linux, exit code 3 shows as 768.
    ASSERT_TRUE(listening) << "the listener of user 65534 did not start: " << status;
    EXPECT_EQ(owner, ListenerOwner::other_user);
}

}  // namespace
}  // namespace kova_desktop::native
