#pragma once
// A folder only this user can enter (0700), made with a random name and
// removed with its contents when the object goes.

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::mail_pdf_preview {

class PrivateFolder {
public:
    // `prefix` followed by 6 random characters, inside `parent`.
    static Result<std::unique_ptr<PrivateFolder>> create(const std::filesystem::path& parent, std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace kova_desktop::mail_pdf_preview
