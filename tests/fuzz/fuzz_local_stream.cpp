// The local model stream reader on arbitrary bodies. The first input byte
// picks how the rest arrives in pieces, the second whether desktop tools are
// attached. The reader answers a pass end or a sentence for any body, the
// answer text stays within its limit, and how the bytes are cut never
// changes the answer, the text or how the pass ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "body_cuts.hpp"
#include "utility/local_chat/reply/local_stream_reader.hpp"

using namespace kova_desktop;
using namespace kova_desktop::utility::local_chat;
namespace response_metrics = kova_desktop::utility::response_metrics;

namespace {

class CollectedDeltas final : public AnswerDeltas {
public:
    Status deliver(std::string_view text) override {
        answer.append(text);
        return {};
    }
    std::string answer;
};

struct Outcome {
    std::string answer;     // what went out as deltas
    std::string sentence;   // the failure, when the pass failed
    std::string ending;     // the outcome, or the calls' names
    std::optional<std::uint64_t> output_tokens;

    bool operator==(const Outcome&) const = default;
};

Outcome read(const std::vector<std::string_view>& cut, std::optional<std::size_t> call_budget) {
    // A fixed clock, so that a crash replays with the same times.
    const auto started = response_metrics::Clock::time_point{} + std::chrono::hours(1);
    response_metrics::ResponseTimer timer(started);
    timer.begin_pass();
    CollectedDeltas deltas;
    LocalStreamReader reader(timer, deltas, call_budget);
    Outcome outcome;
    auto arrival = started;
    for (auto piece : cut) {
        if (reader.done()) break;  // nothing after [DONE] is read
        arrival += std::chrono::milliseconds(7);
        if (auto fed = reader.feed(piece, arrival); !fed) {
            FUZZ_REQUIRE(!fed.error().message.empty());
            outcome.sentence = fed.error().message;
            outcome.answer = deltas.answer;
            return outcome;
        }
    }
    FUZZ_REQUIRE(reader.text() == deltas.answer);
    FUZZ_REQUIRE(deltas.answer.size() <= kMaxLocalAnswerBytes);
    outcome.answer = deltas.answer;
    auto end = reader.finish();
    if (!end) {
        FUZZ_REQUIRE(!end.error().message.empty());
        outcome.sentence = end.error().message;
        return outcome;
    }
    FUZZ_REQUIRE(end->calls.empty() ? (end->outcome == "complete" || end->outcome == "truncated")
                                    : end->outcome.empty());
    FUZZ_REQUIRE(!call_budget ? end->calls.empty() : end->calls.size() <= *call_budget);
    outcome.ending = end->outcome;
    for (const auto& [index, call] : end->calls) outcome.ending += "|" + call.name;
    outcome.output_tokens = end->output_tokens;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::optional<std::size_t> call_budget =
        data[1] % 3 == 0 ? std::nullopt : std::optional<std::size_t>(data[1] % 3 == 1 ? 1 : 8);
    const Outcome whole = read({body}, call_budget);
    const Outcome cut = read(cut_body(body, data[0]), call_budget);
    FUZZ_REQUIRE(whole == cut);
    return 0;
}
