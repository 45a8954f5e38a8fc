#pragma once
// A browser that only remembers the addresses it was asked to open.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "native/browser_opener.hpp"

namespace kova_desktop::testing {

class RecordingBrowserOpener final : public native::BrowserOpener {
public:
    bool answer = true;  // what open() answers

    bool open(std::string_view url) override {
        std::lock_guard lock(mutex_);
        opened_.emplace_back(url);
        return answer;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

}  // namespace kova_desktop::testing
