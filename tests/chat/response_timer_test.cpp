// Timing rules of a reply and the metrics made from them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::response_metrics {
namespace {

using std::chrono::milliseconds;

// Checks the figures a ResponseTimer derives from token times, and how usage records are read.
// Times are offsets from one base instant, so nothing sleeps and the results are exact. Each model
// pass opens with begin_pass(), followed by its tokens and perhaps a usage record; compute() then
// takes the final pass's output token count. With one token there is no interval, so rate and
// pause stay empty even for a count of 50.
TEST(ResponseTimer, OneTokenHasNoRateOrPause) {
    auto t0 = Clock::now();
    ResponseTimer timer(t0);
    timer.begin_pass();
    timer.note_token(t0 + milliseconds(120));
    auto m = timer.compute(50);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ttft_ms, 120u);
    EXPECT_EQ(m->finish_ms, 120u);
    EXPECT_FALSE(m->longest_pause_ms);
    EXPECT_FALSE(m->tokens_per_second);
}

// Time to first token comes from the first pass and finish from the last token. The rate covers
// the final pass alone: its tokens span 1000 to 2500 ms, and the first of 11 tokens starts the
// clock, giving 10 tokens in 1.5 s.
TEST(ResponseTimer, RateFromFinalPassAndTotals) {
    auto t0 = Clock::now();
    ResponseTimer timer(t0);
    timer.begin_pass();
    timer.note_token(t0 + milliseconds(100));
    timer.note_token(t0 + milliseconds(400));
    timer.record_usage(Json{{"searchCalls", 2}});
    timer.begin_pass();
    timer.note_token(t0 + milliseconds(1000));
    timer.note_token(t0 + milliseconds(2500));
    timer.record_usage(Json{{"searchCalls", 1}, {"inputTokens", 7}, {"provider", "p"}});
    auto m = timer.compute(11);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ttft_ms, 100u);
    EXPECT_EQ(m->finish_ms, 2500u);
    // The gaps inside the passes are 300 and 1500 ms.
    EXPECT_EQ(m->longest_pause_ms, 1500u);
    EXPECT_EQ(m->passes, 2u);
    ASSERT_TRUE(m->tokens_per_second);
    EXPECT_DOUBLE_EQ(*m->tokens_per_second, 10.0 / 1.5);
    // Search calls add up over the passes, 2 + 1.
    EXPECT_EQ(m->usage.search_calls, 3u);
    EXPECT_EQ(m->usage.output_tokens, 11u);

    Json j = m->to_json();
    std::vector<std::string> keys;
    // Keys come out sorted, and unset values such as cachedTokens keep their key, so readers can
    // rely on a fixed set.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"cachedTokens", "costMicros", "finishMs", "inputTokens", "longestPauseMs",
                                              "outputTokens", "passes", "provider", "reasoningTokens", "searchCalls",
                                              "tokensPerSecond", "ttftMs"}));
}

TEST(ResponseTimer, UnknownSearchCallsAndEmptyFinalPass) {
    auto t0 = Clock::now();
    ResponseTimer timer(t0);
    timer.begin_pass();
    timer.note_token(t0 + milliseconds(10));
    timer.begin_pass();  // first pass reported no searchCalls
    timer.note_token(t0 + milliseconds(20));
    timer.record_usage(Json{{"searchCalls", 4}});
    // A sum with an unknown part is unknown: the answer is empty, not 4.
    EXPECT_FALSE(timer.compute(std::nullopt)->usage.search_calls);
    // The final pass has a single token time, so there is no span to divide by.
    EXPECT_FALSE(timer.compute(1)->tokens_per_second);
    timer.begin_pass();
    EXPECT_FALSE(timer.compute(5));  // the final pass had no token
}

// One bad value empties the whole record: outputTokens 3 is dropped because inputTokens is
// negative. Fractions and a provider that is not text do the same. A null member merely counts as
// absent, and unknown members are ignored.
TEST(Usage, UnreadableRecordsAreEmpty) {
    EXPECT_EQ(read_usage(Json{{"inputTokens", -1}, {"outputTokens", 3}}), Usage{});
    EXPECT_EQ(read_usage(Json{{"inputTokens", 1.5}}), Usage{});
    EXPECT_EQ(read_usage(Json{{"provider", 3}}), Usage{});
    EXPECT_EQ(read_usage(Json(nullptr)), Usage{});
    Usage u = read_usage(Json{{"inputTokens", nullptr}, {"cachedTokens", 2}, {"other", "x"}});
    EXPECT_FALSE(u.input_tokens);
    EXPECT_EQ(u.cached_tokens, 2u);
}

}  // namespace
}  // namespace kova_desktop::utility::response_metrics
