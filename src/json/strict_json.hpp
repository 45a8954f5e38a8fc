#pragma once
// The strict reader, for command arguments and the files and rows this
// program writes itself: refuses duplicate keys, bounds nesting, keeps
// numbers typed and never crashes on malformed UTF-8. Answers of the
// workspace service are read with json/service_json.hpp instead.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::json {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxDepth = 128;

// Parses a whole document. Duplicate keys anywhere fail with
// "duplicate field `name`"; syntax errors, depth and bad UTF-8 fail with a
// short reason.
Result<Json> parse_strict(std::string_view text, std::size_t max_depth = kMaxDepth);

// A command payload: the same reading, but a duplicate key does not fail the
// whole payload. It is remembered under the top-level member it lies in, so
// that only the argument of that member fails ("duplicate field `x`").
struct Payload {
    Json value;
    // top-level member name -> first duplicated key found inside it (or the
    // member's own name when the member itself is repeated)
    std::map<std::string, std::string, std::less<>> duplicates;
};
Result<Payload> parse_payload(std::string_view text, std::size_t max_depth = kMaxDepth);

// Equality that keeps number kinds apart: 1 and 1.0 differ, as do 1 and "1".
bool typed_equal(const Json& a, const Json& b);

// Describes a value the way type errors name what they found:
// null, boolean `true`, integer `5`, floating point `1.5`, string "a",
// sequence, map.
std::string describe_unexpected(const Json& value);

}  // namespace kova_desktop::json
