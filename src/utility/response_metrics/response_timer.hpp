#pragma once
// Timing of one chat reply while it streams: first token, pauses, passes and
// usage. Owned by the reply's own task, so it takes no lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "utility/response_metrics/usage.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::response_metrics {

using Clock = std::chrono::steady_clock;

struct ResponseMetrics {
    std::uint64_t ttft_ms = 0;
    std::optional<double> tokens_per_second;
    std::uint64_t finish_ms = 0;
    std::optional<std::uint64_t> longest_pause_ms;
    std::uint32_t passes = 0;
    Usage usage;

    // The twelve keys, flat, in ascending byte order.
    Json to_json() const;
};

// A reply of a model server on this machine also logs each pass in the
// store (local_inference_stats.hpp).
struct LocalInference {
    App* app = nullptr;
    std::string request_id;
    std::string model;
    std::optional<Clock::time_point> pass_started;  // while a pass is open
    std::uint32_t pass_index = 0;
};

class ResponseTimer {
public:
    explicit ResponseTimer(Clock::time_point started = Clock::now()) : started_(started) {}

    void begin_pass();
    void note_token(Clock::time_point now);
    void record_usage(const Json& details);
    std::optional<ResponseMetrics> compute(std::optional<std::uint64_t> output_tokens) const;

    std::uint32_t passes() const { return passes_; }

    const Usage& usage() const { return usage_; }
    void set_usage(Usage usage) { usage_ = std::move(usage); }
    std::optional<LocalInference>& local() { return local_; }

    // The open pass as the inference statistics keep it, measured from
    // `pass_start`: finishMs, longestPauseMs, tokensPerSecond, ttftMs, usage.
    Json pass_details(Clock::time_point pass_start) const;

private:
    Clock::time_point started_;
    std::optional<Clock::time_point> first_token_;
    std::optional<Clock::time_point> pass_first_token_;
    std::optional<Clock::time_point> last_token_;
    std::optional<std::uint64_t> longest_pause_ms_;
    Usage usage_;
    std::optional<std::uint64_t> search_calls_total_ = 0;
    std::uint32_t passes_ = 0;
    std::optional<LocalInference> local_;
};

// Whole milliseconds, truncated.
std::uint64_t whole_ms(Clock::duration d);

}  // namespace kova_desktop::utility::response_metrics
