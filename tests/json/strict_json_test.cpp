/*
 * Checks the strict reader on repeated names, nesting depth, malformed text and number kinds,
 * along with three helpers beside it: the payload reader, which records repeats instead of
 * refusing them, the comparison that tells number kinds apart, and the wording for a value of an
 * unexpected type. Most cases are small JSON texts in tables, and a failure prints the text that
 * caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/strict_json.hpp"

namespace kova_desktop::json {
namespace {

// Equal values do not excuse a repeat, and the message gives the bare name without the path to it.
TEST(StrictJson, RefusesDuplicateKeysAtAnyDepth) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a":1,"a":1})", "duplicate field `a`"},
        {R"({"a":{"b":1,"b":2}})", "duplicate field `b`"},
        {R"([{"x":[{"y":1,"y":{}}]}])", "duplicate field `y`"},
        {R"({"":1,"":2})", "duplicate field ``"},  // the empty name repeats like any other
        {R"({"a":{"":[],"":0}})", "duplicate field ``"},
    };
    for (const auto& [text, reason] : cases) {
        auto parsed = parse_strict(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message, reason) << text;
    }
    EXPECT_TRUE(parse_strict(R"({"a":{"b":1},"b":{"a":2}})").ok());  // same names in different objects
}

// Repeats are filed under the top-level member they lie in, with the repeated name as the value:
// `id` twice inside `input` gives input -> id. A repeated top-level member is filed under its own
// name. The first value stays, where parse_service keeps the last.
TEST(StrictJson, PayloadKeepsDuplicatesByTopLevelMember) {
    auto payload = parse_payload(R"({"input":{"id":"a","id":"b"},"other":1,"other":2,"fine":{"x":{"y":1}}})");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->duplicates.at("input"), "id");
    EXPECT_EQ(payload->duplicates.at("other"), "other");
    EXPECT_EQ(payload->duplicates.count("fine"), 0u);
    EXPECT_EQ(payload->value["input"]["id"], "a");  // the first value is kept
}

// The limit itself is allowed: kMaxDepth brackets pass and one more is refused.
TEST(StrictJson, BoundsNesting) {
    std::string deep(kMaxDepth, '[');
    deep += std::string(kMaxDepth, ']');
    EXPECT_TRUE(parse_strict(deep).ok());
    std::string deeper(kMaxDepth + 1, '[');
    deeper += std::string(kMaxDepth + 1, ']');
    auto refused = parse_strict(deeper);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "recursion limit exceeded");
    // A reader that made one nested call per bracket could run out of stack here before it noticed
    // that nothing is closed.
    std::string huge(1'000'000, '[');  // never recurses or crashes
    EXPECT_FALSE(parse_strict(huge).ok());
}

// Only the refusal matters here, not its message. 1e999 is well-formed JSON but too large for a
// double, and NaN is no JSON number at all.
TEST(StrictJson, MalformedInputNeverCrashes) {
    const std::string cases[] = {
        "",
        "{",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\":1} trailing",
        std::string("\"\xff\""),
        std::string("\"\xc3\""),           // truncated two-byte sequence
        std::string("\"\xed\xa0\x80\""),   // encoded surrogate
        std::string("\"\xc0\xaf\""),       // overlong slash
        std::string("{\"\xfe\":1}"),
        "\"\\ud800\"",                     // lone surrogate escape
        "1e999",
        "NaN",
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_strict(text).ok()) << testing::PrintToString(text);
    // Valid two-byte and four-byte characters pass, so the refusals above are not a ban on
    // everything beyond ASCII.
    EXPECT_TRUE(parse_strict("\"caf\xc3\xa9 \xf0\x9f\x98\x80\"").ok());
}

// An exponent alone makes a number floating point, so 1e0 is not an integer. The last number is
// 2^64 - 1, the largest unsigned 64-bit value, which must not turn into a rounded double.
TEST(StrictJson, NumbersKeepTheirKind) {
    auto parsed = parse_strict(R"([1, -1, 1.0, 1e0, 18446744073709551615])");
    ASSERT_TRUE(parsed.ok());
    const Json& v = *parsed;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_float());
    EXPECT_TRUE(v[4].is_number_unsigned());
}

// The JSON library's own == treats 1 and 1.0 as equal; typed_equal must not, even inside lists and
// objects. The order of members makes no difference.
TEST(StrictJson, TypedEquality) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"1", "1", true},         {"1", "1.0", false},        {"1", "-1", false},
        {"1.5", "1.5", true},     {"1", "\"1\"", false},      {"0", "false", false},
        {"null", "null", true},   {"[1,2]", "[1,2]", true},   {"[1]", "[1.0]", false},
        {"{\"a\":1}", "{\"a\":1.0}", false}, {"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", true},
    };
    for (const auto& c : cases) {
        // Both results are used unchecked, so each text in the table has to be valid for the
        // strict reader.
        EXPECT_EQ(typed_equal(*parse_strict(c.a), *parse_strict(c.b)), c.equal) << c.a << " vs " << c.b;
    }
}

// The schema's "invalid type" messages use this same wording. 2.0 keeps its ".0" so that it cannot
// be mistaken for the integer 2, and a quote inside a string is shown escaped.
TEST(StrictJson, DescribesFoundValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"7", "integer `7`"},
        {"-7", "integer `-7`"},
        {"1.5", "floating point `1.5`"},
        {"2.0", "floating point `2.0`"},
        {"\"a\\\"b\"", "string \"a\\\"b\""},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [text, description] : cases) EXPECT_EQ(describe_unexpected(*parse_strict(text)), description) << text;
}

}  // namespace
}  // namespace kova_desktop::json
