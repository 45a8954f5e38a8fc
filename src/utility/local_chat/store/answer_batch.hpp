#pragma once
// The deltas of a running answer, written to the store in batches: a commit
// costs far more than the text it carries, so the deltas that arrive within
// one interval share one. A batch is written by the delta that finds it an
// interval old, by a timer when the stream falls quiet before that, and by
// flush() when a pass of the reply ends. What has been written stays if the
// program is killed; start-up joins it into the interrupted turn.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "runtime/runtime.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::chrono::milliseconds kAnswerBatchInterval{100};

class AnswerBatch : public std::enable_shared_from_this<AnswerBatch> {
public:
    // Writes one batch in one commit; called with the batch's lock held, so
    // batches reach the store in order.
    using Write = std::function<Status(std::string_view)>;

    static std::shared_ptr<AnswerBatch> create(runtime::Runtime& runtime, Write write,
                                               std::chrono::milliseconds interval = kAnswerBatchInterval);
    ~AnswerBatch();
    AnswerBatch(const AnswerBatch&) = delete;
    AnswerBatch& operator=(const AnswerBatch&) = delete;

    // Adds a delta. Answers the error of the first write that failed, this
    // one's or an earlier timer's.
    Status add(std::string_view text);
    // Writes what waits, now.
    Status flush();

private:
    AnswerBatch(runtime::Runtime& runtime, Write write, std::chrono::milliseconds interval);
    Status write_waiting();  // with mutex_ held
    void on_timer();

    runtime::Runtime& runtime_;
    Write write_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::string waiting_;
    std::chrono::steady_clock::time_point began_;
    std::optional<Error> failure_;
    runtime::TimerHandle timer_;
};

}  // namespace kova_desktop::utility::local_chat
