#pragma once
// Token usage reported by a model pass. Read from outside JSON: an unreadable
// record counts as "nothing reported" rather than failing the reply.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kova_desktop::utility::response_metrics {

using Json = nlohmann::json;

struct Usage {
    std::optional<std::uint64_t> input_tokens;
    std::optional<std::uint64_t> output_tokens;
    std::optional<std::uint64_t> reasoning_tokens;
    std::optional<std::uint64_t> cached_tokens;
    std::optional<std::uint64_t> search_calls;
    std::optional<std::uint64_t> cost_micros;
    std::optional<std::string> provider;

    bool operator==(const Usage&) const = default;
};

// Null, a wrong type, a negative or fractional count, or a repeated member
// (already refused by the strict reader) all give an empty Usage.
Usage read_usage(const Json& value);

// A JSON integer of 0 or more, whichever way it was stored.
std::optional<std::uint64_t> non_negative_integer(const Json& value);

// Writes every member, absent ones as null, into `object`.
void write_usage(const Usage& usage, Json& object);

}  // namespace kova_desktop::utility::response_metrics
