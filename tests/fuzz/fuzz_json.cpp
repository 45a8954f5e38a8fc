// The JSON readers on arbitrary bytes: each answers a value or a reason and
// never throws; the payload and service forms refuse exactly what the strict
// form refuses for other reasons than a repeated member; the service form
// reads repeats as the library's own reader does (the last one wins) and
// names where they were; what the strict form accepts prints and reads back
// to the same typed value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/service_json.hpp"
#include "json/strict_json.hpp"

using namespace kova_desktop::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto strict = parse_strict(text);
    auto payload = parse_payload(text);
    auto service = parse_service(text);
    FUZZ_REQUIRE(service.ok() == payload.ok());
    if (service) {
        FUZZ_REQUIRE(service->objects_with_repeats.empty() == payload->duplicates.empty());
        auto library = Json::parse(text, nullptr, false);
        FUZZ_REQUIRE(!library.is_discarded() && typed_equal(service->value, library));
        for (const auto& pointer : service->objects_with_repeats) {
            try {
                Json::json_pointer{pointer};
            } catch (const std::exception&) {
                FUZZ_REQUIRE(!"a repeat is named by a malformed JSON pointer");
            }
        }
    }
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
    FUZZ_REQUIRE(typed_equal(*strict, service->value));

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
