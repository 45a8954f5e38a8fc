#include "assets/beneath_open.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kova_desktop::assets {

BeneathOpen open_beneath(const std::string& folder, const std::string& relative) {
    BeneathOpen out;
    UniqueFd base(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base) {
        out.error = errno;
        return out;
    }
    open_how how{};
    // O_NONBLOCK: a FIFO placed in the folder must not hold the open.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // EAGAIN reports a rename racing the walk; a few tries, never a loop that
    // a busy folder could keep spinning.
    long fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, base.get(), relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    out.fd = UniqueFd(static_cast<int>(fd));
    return out;
}

}  // namespace kova_desktop::assets
