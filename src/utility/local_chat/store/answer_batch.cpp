/*
 * Callers of add() and flush() and the timer's job on the blocking pool all meet in
 * write_waiting() under one mutex, so a piece of text is taken by just one of them. The first
 * write error is kept and ends all further writing.
 */
#include "utility/local_chat/store/answer_batch.hpp"

namespace kova_desktop::utility::local_chat {

// The timer's callbacks hold a weak pointer to the batch, so it must live in a shared_ptr; the
// private constructor ensures that.
std::shared_ptr<AnswerBatch> AnswerBatch::create(runtime::Runtime& runtime, Write write,
                                                 std::chrono::milliseconds interval) {
    return std::shared_ptr<AnswerBatch>(new AnswerBatch(runtime, std::move(write), interval));
}

AnswerBatch::AnswerBatch(runtime::Runtime& runtime, Write write, std::chrono::milliseconds interval)
    : runtime_(runtime), write_(std::move(write)), interval_(interval) {}

AnswerBatch::~AnswerBatch() { timer_.cancel(); }

Status AnswerBatch::add(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (failure_) return *failure_;
    const auto now = std::chrono::steady_clock::now();
    if (waiting_.empty()) {
        began_ = now;
        // The timer only hands the write to the blocking pool: it takes the
        // store's lock and may wait for it.
        timer_ = runtime_.tasks().after(interval_, [weak = weak_from_this(), this_runtime = &runtime_] {
            this_runtime->blocking().spawn([weak] {
                if (auto self = weak.lock()) self->on_timer();
            });
        });
    }
    waiting_.append(text);
    // With a 100 ms interval and deltas at 0, 40 and 105 ms, the third writes all three, unless
    // the timer got there first.
    if (now - began_ < interval_) return {};
    return write_waiting();
}

Status AnswerBatch::flush() {
    std::lock_guard lock(mutex_);
    if (failure_) return *failure_;
    return write_waiting();
}

void AnswerBatch::on_timer() {
    std::lock_guard lock(mutex_);
    if (!failure_) (void)write_waiting();
}

Status AnswerBatch::write_waiting() {
    if (waiting_.empty()) return {};
    // A timer job already handed over can still run: it finds nothing waiting, or writes the next
    // batch early.
    timer_.cancel();
    Status written = write_(waiting_);
    // Cleared even after a failed write, so that text is not tried again.
    waiting_.clear();
    if (!written) failure_ = written.error();
    return written;
}

}  // namespace kova_desktop::utility::local_chat
