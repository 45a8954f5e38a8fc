#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "core/unique_fd.hpp"
#include "native/linux/proc_net_tcp.hpp"
#include "native/loopback_listeners.hpp"

namespace kova_desktop::native {
namespace {

// Missing is kept apart from failed because only an absent IPv6 table may be passed over.
enum class Read { ok, missing, failed };

// The network is a property of each thread: the thread that will connect
// reads its own tables.
Read read_table(const char* name, std::string& out) {
    UniqueFd file(::open((std::string("/proc/thread-self/net/") + name).c_str(), O_RDONLY | O_CLOEXEC));
    // Where the per-thread path does not exist, the process's own table is tried.
    if (!file && errno == ENOENT) file.reset(::open((std::string("/proc/net/") + name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return errno == ENOENT ? Read::missing : Read::failed;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return Read::ok;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Read::failed;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

class ProcLoopbackListeners final : public LoopbackListeners {
public:
    ListenerOwner owner_of(std::uint16_t port) override {
        std::vector<std::uint32_t> uids;
        // IPv4 is always there; the IPv6 table is missing when IPv6 is off.
        for (auto [name, kind, required] : {std::tuple{"tcp", TcpTable::ipv4, true},
                                            std::tuple{"tcp6", TcpTable::ipv6, false}}) {
            std::string table;
            const Read read = read_table(name, table);
            if (read == Read::missing && !required) continue;
            // A partial list could hide another user's listener, so no answer is built from it.
            if (read != Read::ok) return ListenerOwner::unknown;
            auto found = loopback_listener_uids(table, kind, port);
            if (!found) return ListenerOwner::unknown;
            uids.insert(uids.end(), found->begin(), found->end());
        }
        if (uids.empty()) return ListenerOwner::none;
        const std::uint32_t self = ::geteuid();
        // One foreign owner decides: with user 1000 running this, owners 1000 and 0 give
        // other_user.
        for (auto uid : uids)
            if (uid != self) return ListenerOwner::other_user;
        return ListenerOwner::this_user;
    }
};

}  // namespace

std::unique_ptr<LoopbackListeners> make_proc_loopback_listeners() { return std::make_unique<ProcLoopbackListeners>(); }

}  // namespace kova_desktop::native
