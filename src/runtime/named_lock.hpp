#pragma once
// A mutex over a value that carries the name users see when it fails.
// A holder that unwinds with an exception poisons the lock: the value may be
// half-changed, so every later `lock()` fails with the lock's name
// ("Utility storage lock", "Session lock", …) instead of handing it out.

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::runtime {

#ifdef KOVA_TEST_HOOKS
// The names of the named locks the calling thread holds, kept in test builds
// so that a wait for the main thread can check that it holds none.
inline std::vector<std::string_view>& named_locks_held() {
    thread_local std::vector<std::string_view> held;
    return held;
}
#endif

template <class T>
class NamedLock {
public:
    class Guard {
    public:
        Guard(NamedLock& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {
            note_taken();
        }
        Guard(NamedLock& owner, std::unique_lock<std::mutex> held)
            : owner_(&owner), lock_(std::move(held)), exceptions_(std::uncaught_exceptions()) {
            note_taken();
        }
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (!owner_) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
#ifdef KOVA_TEST_HOOKS
            auto& held = named_locks_held();
            if (auto at = std::find(held.rbegin(), held.rend(), owner_->name_); at != held.rend())
                held.erase(std::next(at).base());
#endif
        }

        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        void note_taken() {
#ifdef KOVA_TEST_HOOKS
            named_locks_held().push_back(owner_->name_);
#endif
        }

        NamedLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <class... Args>
    explicit NamedLock(std::string_view name, Args&&... args) : name_(name), value_(std::forward<Args>(args)...) {}

    Result<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) return Error(std::string(name_));
        return guard;
    }

    // Like lock(), but answers nothing instead of waiting while another
    // holder has the lock (for the main thread, which must never wait for a
    // holder that waits for the main thread).
    std::optional<Result<Guard>> try_lock() {
        std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
        if (!held.owns_lock()) return std::nullopt;
        Guard guard(*this, std::move(held));
        if (poisoned_) return Result<Guard>(Error(std::string(name_)));
        return Result<Guard>(std::move(guard));
    }

    std::string_view name() const { return name_; }

    // Marks the lock poisoned; for holders that fail without an exception but
    // leave the value unusable.
    void poison() { poisoned_ = true; }

private:
    std::string_view name_;
    std::mutex mutex_;
    T value_;
    bool poisoned_ = false;
};

}  // namespace kova_desktop::runtime
