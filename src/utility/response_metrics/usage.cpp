/*
 * Converts between usage records in JSON and Usage. Reading is all or nothing: one bad member
 * empties the whole result, while a missing or null one just stays unset. Writing turns unset
 * members into null, so a written record reads back as an equal Usage.
 */
#include "utility/response_metrics/usage.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::response_metrics {
namespace {


// Reads one count; false when the value is present but not a non-negative integer.
bool read_count(const Json& object, const char* key, std::optional<std::uint64_t>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    auto count = non_negative_integer(*it);
    if (!count) return false;  // negative, fractional, text, …
    out = *count;
    return true;
}

}  // namespace

std::optional<std::uint64_t> non_negative_integer(const Json& value) {
    // Tested first, because a value above the signed 64-bit maximum would come out negative from
    // the signed read below. A float such as 7.0 is refused even though it is whole.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

Usage read_usage(const Json& value) {
    if (!value.is_object()) return {};
    Usage usage;
    // The chain stops at the first bad count. With inputTokens 12 and outputTokens -1, the 12 has
    // been read but is dropped with the rest.
    bool ok = read_count(value, "inputTokens", usage.input_tokens) &&
              read_count(value, "outputTokens", usage.output_tokens) &&
              read_count(value, "reasoningTokens", usage.reasoning_tokens) &&
              read_count(value, "cachedTokens", usage.cached_tokens) &&
              read_count(value, "searchCalls", usage.search_calls) &&
              read_count(value, "costMicros", usage.cost_micros);
    if (!ok) return {};
    if (auto it = value.find("provider"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return {};
        usage.provider = it->get<std::string>();
    }
    return usage;
}

void write_usage(const Usage& usage, Json& object) {
    auto put = [&](const char* key, const std::optional<std::uint64_t>& v) {
        object[key] = v ? Json(*v) : Json(nullptr);
    };
    put("inputTokens", usage.input_tokens);
    put("outputTokens", usage.output_tokens);
    put("reasoningTokens", usage.reasoning_tokens);
    put("cachedTokens", usage.cached_tokens);
    put("searchCalls", usage.search_calls);
    put("costMicros", usage.cost_micros);
    object["provider"] = usage.provider ? Json(*usage.provider) : Json(nullptr);
}

}  // namespace kova_desktop::utility::response_metrics
