#pragma once
// The one way for other threads to get work done on the main thread.
//
//   post_to_main   queues a step and returns at once.
//   run_on_main    runs a step there and waits for its answer, up to a limit.
//   ask_on_main    starts a step there that answers later (a dialog, a paste
//                  that waits for focus) and waits for that answer.
//
// A wait ends with nothing when its limit passes, when the step is dropped
// unanswered, or when `loop_end` fires (the main loop has ended and will run
// nothing more). On the main thread itself run_on_main runs the step in
// place. A waiting thread holds no named lock: a main-thread step that takes
// the same lock would wait for the waiter.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/main_queue.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/one_shot.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::runtime {

inline void post_to_main(MainQueue& main, MainQueue::Job step) { main.post(std::move(step)); }

// In test builds, ends the process with a message naming `what` when the
// caller is not the main thread: GTK, GDK and WebKit are not thread-safe, and
// a call from elsewhere corrupts them long before anything crashes.
inline void expect_main_thread(const MainQueue& main, const char* what) {
#ifdef KOVA_TEST_HOOKS
    if (main.on_main_thread()) return;
    std::fprintf(stderr, "%s ran off the main thread\n", what);
    std::abort();
#else
    (void)main;
    (void)what;
#endif
}

// In test builds, ends the process with a message naming the lock when the
// calling thread holds a named lock while it waits for the main thread: a
// main-thread step that takes the same lock would wait for the waiter.
inline void expect_no_named_lock_held(const char* what) {
#ifdef KOVA_TEST_HOOKS
    const auto& held = named_locks_held();
    if (held.empty()) return;
    std::fprintf(stderr, "%s waited for the main thread holding the named lock \"%.*s\"\n", what,
                 static_cast<int>(held.back().size()), held.back().data());
    std::abort();
#else
    (void)what;
#endif
}

// Where a main-thread step delivers its answer, once. Copies share it; when
// the last copy goes unanswered, the waiter stops waiting.
template <class T>
class MainReply {
public:
    explicit MainReply(typename OneShot<T>::Sender sender)
        : sender_(std::make_shared<typename OneShot<T>::Sender>(std::move(sender))) {}
    bool send(T value) const { return sender_->send(std::move(value)); }

private:
    std::shared_ptr<typename OneShot<T>::Sender> sender_;
};

// Waits for `receiver` up to `limit` (for ever when none) or until `loop_end`
// fires; the value, or nothing.
template <class T>
std::optional<T> wait_unless_ended(typename OneShot<T>::Receiver& receiver,
                                   std::optional<std::chrono::milliseconds> limit, const StopSignal* loop_end) {
    // One wait serves both ends: the answer's channel and the loop's end
    // each settle a channel of their own that the waiter sleeps on.
    auto [settle, settled] = OneShot<bool>::make();
    auto settler = std::make_shared<typename OneShot<bool>::Sender>(std::move(settle));
    std::optional<StopSignal> ending;
    std::uint64_t hook = 0;
    if (loop_end) {
        ending.emplace(*loop_end);
        hook = ending->on_stop([settler] { settler->send(true); });
    }
    receiver.set_waker([settler] { settler->send(false); });
    // An answer that came before the waker did needs no wait.
    if (!receiver.poll()) (void)settled.wait(limit);
    receiver.set_waker(nullptr);
    if (ending) ending->forget(hook);
    auto outcome = receiver.poll();
    if (!outcome || !outcome->value) return std::nullopt;
    return std::move(*outcome->value);
}

// Starts `step(reply)` on the main thread and waits up to `limit` (for ever
// when none: only for answers a user gives, which end at the latest at exit)
// for the answer it sends through `reply`. Not for the main thread itself,
// which cannot wait for a later answer: there only an answer given in place
// counts.
template <class T, class Step>
std::optional<T> ask_on_main(MainQueue& main, std::optional<std::chrono::milliseconds> limit, Step step,
                             const StopSignal* loop_end = nullptr) {
    auto [sender, receiver] = OneShot<T>::make();
    MainReply<T> reply(std::move(sender));
    if (main.on_main_thread()) {
        step(reply);
        limit = std::chrono::milliseconds(0);
    } else {
        expect_no_named_lock_held("A thread");
        main.post([step = std::move(step), reply]() mutable { step(reply); });
    }
    // The waiter's copy goes, so the step's copies decide when the answer is lost.
    { MainReply<T> dropped = std::move(reply); }
    return wait_unless_ended<T>(receiver, limit, loop_end);
}

// Runs `step` on the main thread (in place when called there) and answers
// its result, or nothing when the limit passed or the main loop has ended.
template <class Step>
std::optional<std::invoke_result_t<Step&>> run_on_main(MainQueue& main, std::chrono::milliseconds limit, Step step,
                                                       const StopSignal* loop_end = nullptr) {
    using T = std::invoke_result_t<Step&>;
    if (main.on_main_thread()) return step();
    return ask_on_main<T>(
        main, limit, [step = std::move(step)](const MainReply<T>& reply) mutable { reply.send(step()); }, loop_end);
}

}  // namespace kova_desktop::runtime
