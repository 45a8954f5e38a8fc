/*
 * Gives a test its own network by moving the calling thread into a new namespace and switching on
 * the loopback there. It first asks for the network namespace directly, and falls back to a user
 * namespace that grants the right to make one.
 */
#include "fakes/model_servers/private_network.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace kova_desktop::testing {
namespace {

bool write_file(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// A new network namespace starts with its loopback down. The datagram socket carries no traffic;
// it is only a handle for the ioctl calls.
bool loopback_up() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Without the right to make one, a user namespace of our own grants it
        // (the process must still be single-threaded here).
        const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
        // The ids were read before this call because, until the maps are written, the new
        // namespace reports the overflow id instead.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        // Without "deny" here, an unprivileged process may not write gid_map.
        write_file("/proc/self/setgroups", "deny");
        if (!write_file("/proc/self/uid_map", "0 " + uid + " 1\n")) return false;
        if (!write_file("/proc/self/gid_map", "0 " + gid + " 1\n")) return false;
    }
    return loopback_up();
}

}  // namespace kova_desktop::testing
