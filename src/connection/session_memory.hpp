#pragma once
// The workspace session held in memory and the lock that serialises session work.
//
// `work_lock` orders the session work that touches the keyring or replaces
// the session (restore, unlock, storing after sign-in, sign-out): one at a
// time, in arrival order. The cookie pair sits behind its own short lock
// ("Session lock") so that `require_session` never waits behind a keyring
// prompt.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native/keyring.hpp"
#include "runtime/named_lock.hpp"

namespace kova_desktop::connection {

// A mutual-exclusion lock with one permit that serves waiters in the order
// they asked.
class FairLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(FairLock* owner) : owner_(owner) {}
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            release();
            owner_ = std::exchange(other.owner_, nullptr);
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (owner_) owner_->unlock();
            owner_ = nullptr;
        }
        bool held() const { return owner_ != nullptr; }

    private:
        FairLock* owner_ = nullptr;
    };

    Guard lock();
    // Gives up when `deadline` passes first; the place in line is then handed on.
    std::optional<Guard> lock_until(std::chrono::steady_clock::time_point deadline);

private:
    void unlock();

    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    std::vector<std::uint64_t> abandoned_;
};

class SessionMemory {
public:
    explicit SessionMemory(std::shared_ptr<native::Keyring> keyring)
        : cookie_("Session lock"), keyring_(std::move(keyring)) {}

    FairLock& work_lock() { return work_lock_; }
    runtime::NamedLock<std::optional<std::string>>& cookie() { return cookie_; }
    std::atomic<bool>& unlocking() { return unlocking_; }

    // Where the saved session lives.
    native::Keyring& keyring() { return *keyring_; }

    // Workspace chat registers how its running replies are stopped; sign-out
    // and a sign-in that replaces a different session call it.
    void set_workspace_reply_stopper(std::function<void()> stop);
    void stop_workspace_replies();

    // In-core listeners of `utility-session-changed` (besides the windows).
    // The answer names the listener for `forget_session_listener`.
    std::uint64_t on_session_changed(std::function<void()> listener);
    void forget_session_listener(std::uint64_t id);
    void notify_session_changed();

private:
    FairLock work_lock_;
    runtime::NamedLock<std::optional<std::string>> cookie_;
    std::atomic<bool> unlocking_{false};
    std::shared_ptr<native::Keyring> keyring_;

    std::mutex hooks_mutex_;
    std::function<void()> stop_replies_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> change_listeners_;
    std::uint64_t next_listener_ = 1;
};

}  // namespace kova_desktop::connection
