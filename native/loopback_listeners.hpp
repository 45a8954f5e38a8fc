#pragma once
// Who listens where a connection to 127.0.0.1 on a port would arrive. Any
// user of the machine may listen on a free loopback port, for instance one
// that the user's own model server left free; what the program sends to a
// local server must reach only the user's own programs.

#include <cstdint>
#include <memory>

namespace kova_desktop::native {

enum class ListenerOwner {
    none,        // nothing listens there
    this_user,   // every listener there is this user's
    other_user,  // a listener there belongs to another user
    unknown,     // the system's socket tables could not be read
};

class LoopbackListeners {
public:
    virtual ~LoopbackListeners() = default;
    virtual ListenerOwner owner_of(std::uint16_t port) = 0;
};

// The kernel's TCP socket tables under /proc, of the calling thread's
// network, compared with this process's effective user.
std::unique_ptr<LoopbackListeners> make_proc_loopback_listeners();

}  // namespace kova_desktop::native
