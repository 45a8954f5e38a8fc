/*
 * Turns the token arrivals of a streaming reply into delays, pauses and a token rate. begin_pass
 * comes before the tokens of each pass and clears what belongs to one pass, while the start time,
 * the first token and the search total span the whole reply. compute sums up the reply, and
 * pass_details describes the current pass alone.
 */
#include "utility/response_metrics/response_timer.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::response_metrics {
namespace {

// An unknown count or an overflow makes the sum unknown, and later sums built on it stay unknown.
std::optional<std::uint64_t> checked_sum(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a || !b) return std::nullopt;
    if (*a > std::numeric_limits<std::uint64_t>::max() - *b) return std::nullopt;
    return *a + *b;
}

}  // namespace

std::uint64_t whole_ms(Clock::duration d) {
    // A negative duration would wrap to a huge number in the unsigned cast.
    if (d.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void ResponseTimer::begin_pass() {
    // Adds the count of the pass that ends here. Before the first pass there is none to add, and
    // an empty usage_ would turn the total null for good.
    if (passes_ > 0) search_calls_total_ = checked_sum(search_calls_total_, usage_.search_calls);
    longest_pause_ms_.reset();
    usage_ = Usage{};
    pass_first_token_.reset();
    last_token_.reset();
    ++passes_;
}

void ResponseTimer::note_token(Clock::time_point now) {
    if (!first_token_) first_token_ = now;
    if (!pass_first_token_) pass_first_token_ = now;
    // last_token_ is empty at the start of a pass, so the wait between two passes is not a pause.
    // Tokens at 0, 40 and 100 ms give gaps of 40 and 60, and 60 is kept.
    if (last_token_) {
        std::uint64_t gap = whole_ms(now - *last_token_);
        if (!longest_pause_ms_ || gap > *longest_pause_ms_) longest_pause_ms_ = gap;
    }
    last_token_ = now;
}

void ResponseTimer::record_usage(const Json& details) { usage_ = read_usage(details); }

std::optional<ResponseMetrics> ResponseTimer::compute(std::optional<std::uint64_t> output_tokens) const {
    // begin_pass clears last_token_, so this is also null while the latest pass has no token yet.
    if (!first_token_ || !last_token_) return std::nullopt;
    ResponseMetrics m;
    m.ttft_ms = whole_ms(*first_token_ - started_);
    m.finish_ms = whole_ms(*last_token_ - started_);
    // n tokens have n - 1 gaps: 101 tokens over 2 s give 50 per second. The span covers the latest
    // pass only.
    if (output_tokens && *output_tokens >= 2 && pass_first_token_) {
        auto span = std::chrono::duration<double>(*last_token_ - *pass_first_token_).count();
        if (span > 0) m.tokens_per_second = static_cast<double>(*output_tokens - 1) / span;
    }
    m.longest_pause_ms = longest_pause_ms_;
    m.passes = passes_;
    m.usage = usage_;
    m.usage.output_tokens = output_tokens;
    m.usage.search_calls = checked_sum(usage_.search_calls, search_calls_total_);
    return m;
}

Json ResponseTimer::pass_details(Clock::time_point pass_start) const {
    Json usage = Json::object();
    write_usage(usage_, usage);
    std::optional<double> rate;
    if (usage_.output_tokens && *usage_.output_tokens >= 2 && pass_first_token_ && last_token_) {
        auto span = std::chrono::duration<double>(*last_token_ - *pass_first_token_).count();
        if (span > 0) rate = static_cast<double>(*usage_.output_tokens - 1) / span;
    }
    Json out = Json::object();
    out["finishMs"] = last_token_ ? Json(whole_ms(*last_token_ - pass_start)) : Json(nullptr);
    out["longestPauseMs"] = longest_pause_ms_ ? Json(*longest_pause_ms_) : Json(nullptr);
    out["tokensPerSecond"] = rate ? Json(*rate) : Json(nullptr);
    out["ttftMs"] = pass_first_token_ ? Json(whole_ms(*pass_first_token_ - pass_start)) : Json(nullptr);
    out["usage"] = std::move(usage);
    return out;
}

Json ResponseMetrics::to_json() const {
    Json out = Json::object();
    write_usage(usage, out);
    out["ttftMs"] = ttft_ms;
    out["tokensPerSecond"] = tokens_per_second ? Json(*tokens_per_second) : Json(nullptr);
    out["finishMs"] = finish_ms;
    out["longestPauseMs"] = longest_pause_ms ? Json(*longest_pause_ms) : Json(nullptr);
    out["passes"] = passes;
    return out;
}

}  // namespace kova_desktop::utility::response_metrics
