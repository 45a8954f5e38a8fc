#pragma once
// A one-shot channel between two tasks: the sender delivers at most one value;
// dropping the sender without a value closes the channel. Sending never blocks.
// The receiver polls, waits with a time limit, or asks to be woken (a transfer
// loop uses the wake-up to leave its network wait at once).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kova_desktop::runtime {

template <class T>
class OneShot {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<T> value;
        bool sender_gone = false;
        bool receiver_gone = false;
        std::function<void()> waker;
    };

public:
    // What the receiver sees: nothing yet, a value, or a closed channel.
    struct Outcome {
        bool closed = false;
        std::optional<T> value;
    };

    class Sender {
    public:
        Sender() = default;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                drop();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Sender() { drop(); }

        // Delivers the value; answers false (and keeps nothing) when the
        // receiver is gone or this sender was used already.
        bool send(T value) {
            if (!state_) return false;
            std::function<void()> waker;
            bool delivered = false;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->receiver_gone) {
                    state_->value = std::move(value);
                    delivered = true;
                    waker = state_->waker;
                }
                state_->sender_gone = true;
            }
            state_->changed.notify_all();
            if (waker) waker();
            state_.reset();
            return delivered;
        }

        explicit operator bool() const { return state_ != nullptr; }

    private:
        void drop() {
            if (!state_) return;
            std::function<void()> waker;
            {
                std::lock_guard lock(state_->mutex);
                state_->sender_gone = true;
                waker = state_->waker;
            }
            state_->changed.notify_all();
            if (waker) waker();
            state_.reset();
        }
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        ~Receiver() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            state_->waker = nullptr;
        }

        // Answers the outcome when the channel has one, without waiting.
        std::optional<Outcome> poll() const {
            if (!state_) return Outcome{true, std::nullopt};
            std::lock_guard lock(state_->mutex);
            return outcome_locked();
        }

        // Waits up to `limit` (forever when none) for a value or the close.
        std::optional<Outcome> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) const {
            if (!limit) return wait_until(std::nullopt);
            return wait_until(std::chrono::steady_clock::now() + *limit);
        }

        // Waits until `deadline` (forever when none) for a value or the close.
        std::optional<Outcome> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) const {
            if (!state_) return Outcome{true, std::nullopt};
            std::unique_lock lock(state_->mutex);
            auto ready = [&] { return state_->value.has_value() || state_->sender_gone; };
            if (deadline)
                state_->changed.wait_until(lock, *deadline, ready);
            else
                state_->changed.wait(lock, ready);
            return outcome_locked();
        }

        // Runs `waker` from the sender's thread when the channel settles.
        void set_waker(std::function<void()> waker) {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->waker = std::move(waker);
        }

    private:
        std::optional<Outcome> outcome_locked() const {
            if (state_->value) return Outcome{false, state_->value};
            if (state_->sender_gone) return Outcome{true, std::nullopt};
            return std::nullopt;
        }
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make() {
        auto state = std::make_shared<State>();
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace kova_desktop::runtime
