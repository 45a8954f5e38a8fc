/*
 * Keeps applications, icons and a record of requests behind one mutex, so a test thread can set up
 * or inspect the fake while other threads call it. Setters replace what later calls answer, while
 * the interface methods update counters or lists that the readers return as copies. Nothing resets
 * those records, so a test that needs a fresh count compares against an earlier reading.
 */
#pragma once
// Installed applications in memory: the test lists them, gives them icons,
// and reads back which were launched and which addresses were opened.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/application_index.hpp"

namespace kova_desktop::testing {

class FakeApplicationIndex final : public native::ApplicationIndex {
public:
    void set_applications(std::vector<native::InstalledApplication> apps) {
        std::lock_guard lock(mutex_);
        apps_ = std::move(apps);
    }
    void set_icon(const std::string& path, std::string png) {
        std::lock_guard lock(mutex_);
        icons_[path] = std::move(png);
    }
    // The next launches and openings fail.
    void refuse(bool refuse) {
        // Stays in force until called again with false.
        std::lock_guard lock(mutex_);
        refuse_ = refuse;
    }

    std::vector<native::InstalledApplication> applications() override {
        std::lock_guard lock(mutex_);
        ++scans_;
        return apps_;
    }
    std::optional<std::string> icon_png(const std::string& path, int) override {
        std::lock_guard lock(mutex_);
        // Counted before the lookup, so requests for a path without an icon count as well. The
        // requested size has no effect on the answer.
        ++icon_requests_[path];
        auto it = icons_.find(path);
        if (it == icons_.end()) return std::nullopt;
        return it->second;
    }
    Status launch(const std::string& path) override {
        std::lock_guard lock(mutex_);
        // A refused launch returns before it is recorded, so launched() lists only accepted ones;
        // open() works the same way.
        if (refuse_) return Error("refused by the test");
        launched_.push_back(path);
        return {};
    }
    Status open(const std::string& uri) override {
        std::lock_guard lock(mutex_);
        if (refuse_) return Error("refused by the test");
        opened_.push_back(uri);
        return {};
    }

    std::vector<std::string> launched() const {
        std::lock_guard lock(mutex_);
        return launched_;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    int icon_requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        // Looks up with find because operator[] would insert an entry, which a const method cannot
        // do.
        auto it = icon_requests_.find(path);
        return it == icon_requests_.end() ? 0 : it->second;
    }
    int scans() const {
        std::lock_guard lock(mutex_);
        return scans_;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<native::InstalledApplication> apps_;
    std::map<std::string, std::string> icons_;
    std::map<std::string, int> icon_requests_;
    std::vector<std::string> launched_;
    std::vector<std::string> opened_;
    bool refuse_ = false;
    int scans_ = 0;
};

}  // namespace kova_desktop::testing
