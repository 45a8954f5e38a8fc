#pragma once
// Recent file activity that reports the files a test put in, in the order
// it put them, and remembers which folders it was asked about.

#include <mutex>
#include <vector>

#include "native/recent_file_activity.hpp"

namespace kova_desktop::testing {

class ScriptedRecentFileActivity final : public native::RecentFileActivity {
public:
    struct File {
        std::string path;
        bool used = false;
        double seconds = 0;
    };

    void set(std::vector<File> files, bool ok = true) {
        std::lock_guard lock(mutex_);
        files_ = std::move(files);
        ok_ = ok;
    }
    std::vector<std::filesystem::path> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    bool scan(const std::vector<std::filesystem::path>& folders, double, const Report& report) override {
        std::vector<File> files;
        bool ok = true;
        {
            std::lock_guard lock(mutex_);
            asked_ = folders;
            files = files_;
            ok = ok_;
        }
        for (const auto& file : files) report(file.path, file.used, file.seconds);
        return ok;
    }

private:
    mutable std::mutex mutex_;
    std::vector<File> files_;
    bool ok_ = true;
    std::vector<std::filesystem::path> asked_;
};

}  // namespace kova_desktop::testing
