#include "core/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/unique_fd.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tmp";

Error system_error(int error) { return Error(std::generic_category().message(error)); }

// Removes the temporary file unless it was renamed into place.
struct TemporaryName {
    std::string path;
    ~TemporaryName() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A rename that fails when the target exists. Some file systems have no
// RENAME_NOREPLACE; a hard link refuses an existing name as well.
int rename_no_replace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from, to) != 0) return errno;
    ::unlink(from);
    return 0;
}

Status sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return system_error(errno);
    // EINVAL: the file system cannot flush folders; nothing more to do there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return system_error(errno);
    return {};
}

}  // namespace

Result<DurableWrite> write_file_durably(const std::filesystem::path& file, std::string_view bytes,
                                        ExistingFile existing) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    TemporaryName temporary;
    std::string name = (folder / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    // Created 0600 and exclusively: nobody else sees or shares the bytes
    // before they are in place.
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return system_error(errno);
    temporary.path = name;
    // A file written over keeps who may read it: the temporary file's 0600
    // is only for the time before the rename.
    struct stat replaced {};
    if (existing == ExistingFile::replace && ::lstat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchmod(fd.get(), replaced.st_mode & 07777) != 0)
        return system_error(errno);
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) return system_error(errno);

    int error = 0;
    if (existing == ExistingFile::replace) {
        if (::rename(temporary.path.c_str(), file.c_str()) != 0) error = errno;
    } else {
        error = rename_no_replace(temporary.path.c_str(), file.c_str());
        if (error == EEXIST) return DurableWrite::kept_existing;
    }
    if (error != 0) return Error("failed to persist temporary file: " + system_error(error).message);
    temporary.path.clear();
    KOVA_TRY(sync_folder(folder));
    return DurableWrite::written;
}

}  // namespace kova_desktop
