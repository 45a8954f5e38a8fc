/*
 * Writes a package to a private file piece by piece, then maps the finished file for reading. The
 * order is create, append as often as needed, then seal: bytes is empty until the seal, and append
 * refuses further pieces after it. The running size is also the length of the mapping, so the two
 * must change hands together.
 */
#include "updates/package_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kova_desktop::updates {
namespace {

Error not_saved(int error) { return Error("The update package could not be saved: " + std::string(std::strerror(error))); }

// A file without a name when the file system supports it; otherwise a named
// one that is removed at once.
UniqueFd open_private_file(const std::filesystem::path& folder) {
    UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Only errors that can mean O_TMPFILE is not supported lead to the named file. With another
    // error the empty descriptor goes back and create reports errno.
    if (file || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return file;
    std::string pattern = (folder / ".update-package-XXXXXX").string();
    file.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file) ::unlink(pattern.c_str());
    return file;
}

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& folder) {
    std::error_code ignored;
    // A failure here is not lost: the open that follows fails too and supplies the error to
    // report.
    std::filesystem::create_directories(folder, ignored);
    UniqueFd file = open_private_file(folder);
    if (!file) return not_saved(errno);
    return PackageFile(std::move(file));
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : file_(std::move(other.file_)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
    if (this != &other) {
        // Must come before size_ is overwritten, since munmap needs the length of the old mapping.
        unmap();
        file_ = std::move(other.file_);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
    }
    return *this;
}

PackageFile::~PackageFile() { unmap(); }

void PackageFile::unmap() {
    if (mapping_) ::munmap(mapping_, size_);
    mapping_ = nullptr;
}

Status PackageFile::append(std::string_view piece) {
    if (mapping_) return Error("The update package is already complete.");
    // A write may take only part of a piece: if 60 of 100 bytes are written, the remaining 40 go
    // in the next turn.
    while (!piece.empty()) {
        const ssize_t written = ::write(file_.get(), piece.data(), piece.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return not_saved(written < 0 ? errno : ENOSPC);
        piece.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

Status PackageFile::seal() {
    // mmap rejects a length of zero, so an empty package stays unmapped and bytes stays empty.
    if (mapping_ || size_ == 0) return {};
    void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_.get(), 0);
    if (mapping == MAP_FAILED) return not_saved(errno);
    mapping_ = mapping;
    return {};
}

std::span<const std::uint8_t> PackageFile::bytes() const {
    if (!mapping_) return {};
    return {static_cast<const std::uint8_t*>(mapping_), static_cast<std::size_t>(size_)};
}

}  // namespace kova_desktop::updates
