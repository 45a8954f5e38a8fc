// The chat event stream on arbitrary bodies. The first input byte picks how
// the rest arrives in pieces; blocks come out the same however the bytes are
// cut, each block's data lies inside it, and the pass reader (event rules,
// reply text, metrics) answers ok or a sentence for any body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "body_cuts.hpp"
#include "utility/chat/pass_reader.hpp"
#include "utility/chat/sse_framer.hpp"

using namespace kova_desktop;
using namespace kova_desktop::utility::chat;
namespace response_metrics = kova_desktop::utility::response_metrics;

namespace {

// The blocks of a whole body, cut at each first "\n\n".
std::vector<std::string_view> reference_blocks(std::string_view body, std::string_view& rest) {
    std::vector<std::string_view> blocks;
    for (auto end = body.find("\n\n"); end != std::string_view::npos; end = body.find("\n\n")) {
        blocks.push_back(body.substr(0, end));
        body.remove_prefix(end + 2);
    }
    rest = body;
    return blocks;
}

class DiscardingEffects final : public ReplyEffects {
public:
    Status record_conversation(const std::string& id) override {
        FUZZ_REQUIRE(valid_utf8(id));
        return {};
    }
    Status mark_ended() override { return {}; }
    void save_metrics(const response_metrics::ResponseMetrics& metrics, const std::string&, Json& event) override {
        event["metrics"] = metrics.to_json();
        FUZZ_REQUIRE(!event.dump().empty());
    }
    void emit(const Json& event, const std::optional<std::string>&, const std::string& text) override {
        FUZZ_REQUIRE(text.size() <= kMaxAssistantTextBytes);
        FUZZ_REQUIRE(!event.dump().empty());
    }
};

void check_framing(std::string_view body, const std::vector<std::string_view>& cut) {
    std::string_view expected_rest;
    const auto expected = reference_blocks(body, expected_rest);
    SseFramer framer;
    std::size_t seen = 0;
    for (auto piece : cut) {
        framer.feed(piece);
        for (;;) {
            auto block = framer.next_block();
            FUZZ_REQUIRE(block.ok());  // bodies here stay far below the limit
            if (!block->has_value()) break;
            FUZZ_REQUIRE(seen < expected.size() && **block == expected[seen]);
            ++seen;

            auto data = event_data(**block);
            FUZZ_REQUIRE(data.ok() == valid_utf8(**block));
            if (data && data->has_value()) {
                const char* begin = (*block)->data();
                FUZZ_REQUIRE(data->value().data() >= begin &&
                             data->value().data() + data->value().size() <= begin + (*block)->size());
                FUZZ_REQUIRE(valid_utf8(data->value()));
            }
        }
    }
    FUZZ_REQUIRE(seen == expected.size());
    FUZZ_REQUIRE(framer.rest_is_blank() == (expected_rest.find_first_not_of(" \t\n\f\r") == std::string_view::npos));
}

void check_pass(const std::vector<std::string_view>& cut) {
    // A fixed clock, so that a crash replays with the same times.
    const auto started = response_metrics::Clock::time_point{} + std::chrono::hours(1);
    ReplyState reply;
    reply.timer = response_metrics::ResponseTimer(started);
    reply.timer.begin_pass();
    DiscardingEffects effects;
    PassReader reader(reply, effects);
    auto arrival = started;
    for (auto piece : cut) {
        arrival += std::chrono::milliseconds(7);
        auto fed = reader.feed(piece, arrival);
        if (!fed) {
            FUZZ_REQUIRE(!fed.error().message.empty());
            return;
        }
    }
    auto finished = reader.finish();
    if (!finished) FUZZ_REQUIRE(!finished.error().message.empty());
    FUZZ_REQUIRE(reply.assistant_text.size() <= kMaxAssistantTextBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto cut = cut_body(body, data[0]);
    check_framing(body, cut);
    check_pass(cut);
    return 0;
}
