#pragma once
// A keyring in memory for tests that steer its answers: what a read answers,
// how long a quiet read takes, what a removal answers; it keeps the last
// secret stored.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "native/keyring.hpp"

namespace kova_desktop::testing {

class KeyringDouble final : public native::Keyring {
public:
    native::KeyringRead quiet = native::KeyringMissing{};  // what both reads answer
    native::KeyringWrite removal = std::monostate{};
    std::chrono::milliseconds delay{0};  // before a quiet read answers
    std::atomic<int> reads{0};           // quiet reads so far

    native::KeyringRead read_quietly(std::string_view, std::string_view) override {
        ++reads;
        std::this_thread::sleep_for(delay);
        return quiet;
    }
    native::KeyringRead read_with_prompt(std::string_view, std::string_view) override { return quiet; }
    native::KeyringWrite store(std::string_view, std::string_view, std::string_view, std::string_view secret) override {
        std::lock_guard lock(mutex_);
        stored_ = std::string(secret);
        return std::monostate{};
    }
    native::KeyringWrite remove(std::string_view, std::string_view) override { return removal; }

    std::string stored() const {
        std::lock_guard lock(mutex_);
        return stored_;
    }

private:
    mutable std::mutex mutex_;
    std::string stored_;
};

}  // namespace kova_desktop::testing
