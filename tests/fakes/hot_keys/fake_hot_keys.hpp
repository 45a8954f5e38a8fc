#pragma once
// A hot-key service in memory: chords another program "holds" are refused,
// bound chords can be pressed by the test. Like the real service it expects
// every call on one thread, and it checks that.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "native/global_hot_keys.hpp"

namespace kova_desktop::testing {

class FakeHotKeys final : public native::GlobalHotKeys {
public:
    static std::string text(const native::HotKeyChord& c) {
        std::string out;
        if (c.super) out += "Super+";
        if (c.control) out += "Control+";
        if (c.alt) out += "Alt+";
        if (c.shift) out += "Shift+";
        return out + c.key;
    }

    // Chords written as text() writes them.
    void hold_elsewhere(const std::string& chord) {
        std::lock_guard lock(mutex_);
        taken_.insert(chord);
    }
    void refuse_release(const std::string& chord) {
        std::lock_guard lock(mutex_);
        stuck_.insert(chord);
    }

    Status bind(const native::HotKeyChord& chord, std::function<void()> on_press) override {
        std::lock_guard lock(mutex_);
        note_thread();
        std::string key = text(chord);
        if (taken_.count(key) || bound_.count(key)) return Error("held elsewhere");
        bound_[key] = std::move(on_press);
        log_.push_back("bind " + key);
        return {};
    }
    Status unbind(const native::HotKeyChord& chord) override {
        std::lock_guard lock(mutex_);
        note_thread();
        std::string key = text(chord);
        if (stuck_.count(key) || !bound_.erase(key)) return Error("not bound");
        log_.push_back("unbind " + key);
        return {};
    }

    // Runs the chord's callback as the service would on its thread; false
    // when the chord is not bound.
    bool press(const std::string& chord) {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex_);
            auto it = bound_.find(chord);
            if (it == bound_.end()) return false;
            callback = it->second;
        }
        callback();
        return true;
    }

    std::set<std::string> bound() const {
        std::lock_guard lock(mutex_);
        std::set<std::string> out;
        for (const auto& [key, callback] : bound_) out.insert(key);
        return out;
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    bool used_from_one_thread() const {
        std::lock_guard lock(mutex_);
        return threads_.size() <= 1;
    }

private:
    void note_thread() { threads_.insert(std::this_thread::get_id()); }
    mutable std::mutex mutex_;
    std::set<std::string> taken_;
    std::set<std::string> stuck_;
    std::map<std::string, std::function<void()>> bound_;
    std::vector<std::string> log_;
    std::set<std::thread::id> threads_;
};

}  // namespace kova_desktop::testing
