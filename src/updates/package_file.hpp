#pragma once
// A downloaded update package, kept in a private file rather than in the
// program's memory: the file has no name (no other process can open it, and
// it is gone when the program ends or the package is dropped), and it is
// read back through a read-only mapping whose pages the system can drop and
// reread at will.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kova_desktop::updates {

class PackageFile {
public:
    // An empty private file in `folder` (made when missing).
    static Result<PackageFile> create(const std::filesystem::path& folder);

    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&& other) noexcept;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile();

    Status append(std::string_view piece);
    std::uint64_t size() const { return size_; }

    // Maps the whole file for reading, once the package is complete.
    Status seal();
    // The package's bytes; empty before `seal`.
    std::span<const std::uint8_t> bytes() const;

private:
    explicit PackageFile(UniqueFd file) : file_(std::move(file)) {}
    void unmap();

    UniqueFd file_;
    std::uint64_t size_ = 0;
    void* mapping_ = nullptr;
};

}  // namespace kova_desktop::updates
