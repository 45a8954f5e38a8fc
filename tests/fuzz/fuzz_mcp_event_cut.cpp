// Where an MCP event-stream reply stops being read, on arbitrary bodies. The
// first input byte picks how the body arrives in pieces, the second the
// request id. The cut falls at the end of a blank line, the event before it
// answers the request, no earlier event does, and how the bytes arrive never
// moves the cut.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "body_cuts.hpp"
#include "utility/mcp/rpc_answer_cut.hpp"

using namespace kova_desktop::utility::mcp;
using nlohmann::json;

namespace {

json request_id(std::uint8_t pick) {
    switch (pick % 6) {
        case 0: return 1;
        case 1: return "1";
        case 2: return 1.5;
        case 3: return -7;
        case 4: return json::parse(R"({"a":[1,"b"]})");
        default: return 18446744073709551615u;
    }
}

// The body arriving in pieces, as a growing buffer.
std::optional<std::size_t> cut_in_pieces(std::string_view body, std::uint8_t seed, const json& id) {
    RpcAnswerCut cut(id);
    std::string received;
    for (auto piece : cut_body(body, seed)) {
        received.append(piece);
        if (auto at = cut.scan(received)) return at;
    }
    return std::nullopt;
}

// Events end at "\n\n" or "\r\n\r\n".
bool ends_blank_line(std::string_view text) {
    return text.ends_with("\n\n") || text.ends_with("\r\n\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    const json id = request_id(data[1]);

    RpcAnswerCut whole(id);
    const auto at = whole.scan(body);
    FUZZ_REQUIRE(at == cut_in_pieces(body, data[0], id));
    if (!at) return 0;

    FUZZ_REQUIRE(*at <= body.size());
    const std::string_view kept = body.substr(0, *at);
    FUZZ_REQUIRE(ends_blank_line(kept));
    // The events before the cut, one by one: only the last one answers.
    std::size_t start = 0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (kept[i] != '\n' || !ends_blank_line(kept.substr(0, i + 1))) continue;
        const bool final = is_final_rpc_event(kept.substr(start, i + 1 - start), id);
        FUZZ_REQUIRE(final == (i + 1 == kept.size()));
        start = i + 1;
    }
    return 0;
}
