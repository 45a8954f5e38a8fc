/*
 * Reads one regular file into a string, with the descriptor held by a small owner that closes it
 * on return. The size is taken from the open file and checked before the buffer is allocated. The
 * read loop then applies the limit again to bytes that arrive beyond that size.
 */
#include "utility/slack/indexed_db/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kova_desktop::utility::slack {
namespace {

// Copying is deleted because two owners would close the same descriptor twice.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit) {
    // Non-blocking, so that a pipe placed where a file belongs cannot hold
    // the reader before the metadata check refuses it.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return Error(std::strerror(errno));
    struct stat facts {};
    // The facts come from the descriptor and not from the path, so they describe the very file
    // that is read below.
    if (::fstat(file.get(), &facts) != 0) return Error(std::strerror(errno));
    if (!S_ISREG(facts.st_mode) || facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > limit)
        return Error("Slack cache file exceeds the read limit");

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(facts.st_size));
    std::size_t filled = 0;
    // One byte past the limit tells a file that grew since its metadata.
    char extra = 0;
    for (;;) {
        // Once the buffer is full, reads go one byte at a time into `extra`. For an unchanged file
        // the first such read returns 0 and ends the loop.
        char* into = filled < bytes.size() ? bytes.data() + filled : &extra;
        const std::size_t room = filled < bytes.size() ? bytes.size() - filled : 1;
        const ssize_t got = ::read(file.get(), into, room);
        if (got < 0) {
            // A signal interrupted the read before it took any data, so it is simply repeated.
            if (errno == EINTR) continue;
            return Error(std::strerror(errno));
        }
        if (got == 0) break;
        if (filled >= bytes.size()) {
            // With a limit of 10, a file of 8 bytes may still grow to 10 while it is read; an
            // eleventh byte is refused.
            if (bytes.size() + 1 > limit) return Error("Slack cache file changed size");
            bytes.push_back(extra);
            filled = bytes.size();
            continue;
        }
        filled += static_cast<std::size_t>(got);
    }
    // A file that shrank leaves zero bytes at the end of the buffer, which are cut off here.
    bytes.resize(filled);
    return bytes;
}

}  // namespace kova_desktop::utility::slack
