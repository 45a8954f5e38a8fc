// The strict reader on arbitrary bytes: it answers a value or a reason and
// never throws; the payload form agrees with the strict form; what it
// accepts prints and reads back to the same typed value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/strict_json.hpp"

using namespace kova_desktop::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto strict = parse_strict(text);
    auto payload = parse_payload(text);
    if (!strict) {
        FUZZ_REQUIRE(!strict.error().message.empty());
        // A document refused only for a repeated key is still a payload;
        // every other refusal refuses both.
        bool duplicate = strict.error().message.rfind("duplicate field `", 0) == 0;
        FUZZ_REQUIRE(duplicate == (payload.ok() && !payload->duplicates.empty()));
        if (payload) describe_unexpected(payload->value);
        return 0;
    }
    FUZZ_REQUIRE(payload.ok() && payload->duplicates.empty());
    FUZZ_REQUIRE(typed_equal(*strict, payload->value));

    // Everything accepted is valid UTF-8 with finite numbers, so printing
    // cannot throw, and reading the print gives the same typed value.
    const std::string printed = strict->dump();
    auto again = parse_strict(printed);
    FUZZ_REQUIRE(again.ok());
    FUZZ_REQUIRE(typed_equal(*strict, *again));

    FUZZ_REQUIRE(!describe_unexpected(*strict).empty());

    // A tighter depth limit refuses cleanly instead of overflowing.
    auto shallow = parse_strict(text, 2);
    if (!shallow) FUZZ_REQUIRE(shallow.error().message == "recursion limit exceeded");
    return 0;
}
