/*
 * Finds out whether other processes hold a file by walking the numeric entries of /proc and
 * comparing the file behind each descriptor, and can sleep until none does. The wait pairs
 * inotify, which tells that something happened to the file, with an eventfd that the stop callback
 * writes to, so a single poll covers both. Each wake-up leads to a fresh scan.
 */
#include "runtime/file_readers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/unique_fd.hpp"

namespace kova_desktop::runtime {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Picks the process directories out of /proc and the descriptors out of an fd directory; "." and
// ".." fail here too.
bool all_digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Whether one of the process's open descriptors is the file.
bool process_holds(int proc, const char* pid, dev_t device, ino_t inode) {
    const std::string fds = std::string(pid) + "/fd";
    int fd_dir = ::openat(proc, fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_dir < 0) return false;  // gone, or another user's
    // On success the stream owns fd_dir and closedir closes it; only a failed fdopendir leaves it
    // to be closed by hand.
    DirPtr entries(::fdopendir(fd_dir));
    if (!entries) {
        ::close(fd_dir);
        return false;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        if (!all_digits(entry->d_name)) continue;
        struct stat facts {};
        // Flags of 0 follow the link, so the facts are those of the open file and not of the entry
        // in /proc. A descriptor closed since readdir fails here and is skipped.
        if (::fstatat(::dirfd(entries.get()), entry->d_name, &facts, 0) != 0) continue;
        if (facts.st_dev == device && facts.st_ino == inode) return true;
    }
    return false;
}

}  // namespace

bool open_in_another_process(const std::filesystem::path& file) {
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return false;
    DirPtr proc(::opendir("/proc"));
    if (!proc) return false;
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!all_digits(entry->d_name) || entry->d_name == self) continue;
        if (process_holds(::dirfd(proc.get()), entry->d_name, target.st_dev, target.st_ino)) return true;
    }
    return false;
}

FileUseWait wait_until_unused(const std::filesystem::path& file, const StopSignal& stop) {
    UniqueFd events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!events) return FileUseWait::failed;
    // Watched before the first look, so that no close between the look and
    // the sleep goes unseen.
    if (::inotify_add_watch(events.get(), file.c_str(), IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        return errno == ENOENT ? FileUseWait::unused : FileUseWait::failed;
    // Shared with the stop callback, which may still run as this returns.
    auto stopped = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC));
    if (!*stopped) return FileUseWait::failed;
    // on_stop is not const, but a copy shares its state with `stop`, so a callback registered here
    // fires with the original.
    StopSignal signal(stop);
    const std::uint64_t hook = signal.on_stop([stopped] {
        std::uint64_t one = 1;
        (void)!::write(stopped->get(), &one, sizeof one);
    });
    FileUseWait outcome = FileUseWait::failed;
    while (true) {
        // Checked first, so a stop wins over a file that became unused at the same time.
        if (signal.triggered()) {
            outcome = FileUseWait::stopped;
            break;
        }
        if (!std::filesystem::exists(file) || !open_in_another_process(file)) {
            outcome = FileUseWait::unused;
            break;
        }
        pollfd waits[2] = {{events.get(), POLLIN, 0}, {stopped->get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            // An interrupted poll just looks again; other errors leave the outcome at failed.
            if (errno == EINTR) continue;
            break;
        }
        // Only that something happened matters; the look above tells what.
        alignas(inotify_event) char drained[4096];
        // The descriptor is non-blocking, so the read fails once the queue is empty and ends the
        // loop. Events left behind would make the next poll return at once.
        while (::read(events.get(), drained, sizeof drained) > 0) {
        }
    }
    signal.forget(hook);
    return outcome;
}

}  // namespace kova_desktop::runtime
