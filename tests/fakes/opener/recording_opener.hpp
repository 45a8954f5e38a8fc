#pragma once
// An opener that only remembers what it was asked to open or show, and the
// user folders of a test: a Downloads folder of the test's choosing.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/opener.hpp"
#include "native/user_folders.hpp"

namespace kova_desktop::testing {

class RecordingOpener final : public native::Opener {
public:
    Status open(std::string_view address) override {
        std::lock_guard lock(mutex_);
        opened_.emplace_back(address);
        return {};
    }
    Status reveal(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        revealed_.push_back(file);
        return {};
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::vector<std::filesystem::path> revealed() const {
        std::lock_guard lock(mutex_);
        return revealed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::filesystem::path> revealed_;
};

class FixedUserFolders final : public native::UserFolders {
public:
    explicit FixedUserFolders(std::optional<std::filesystem::path> downloads = std::nullopt)
        : downloads_(std::move(downloads)) {}
    std::optional<std::filesystem::path> downloads() const override { return downloads_; }

private:
    std::optional<std::filesystem::path> downloads_;
};

}  // namespace kova_desktop::testing
