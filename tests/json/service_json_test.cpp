/*
 * Checks the reader that accepts repeated members, keeping the last value and noting which objects
 * had repeats. The first test compares both the value and the noted paths. The second gives the
 * same bad texts to this reader and the strict one and expects equal messages, so the two differ
 * only over repeats.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "json/service_json.hpp"

namespace kova_desktop::json {
namespace {

TEST(ServiceJson, RepeatedMembersKeepTheLastValueAndAreNotedByObject) {
    struct Case {
        const char* text;
        const char* value;                     // the document as read
        // Paths are JSON Pointers: "" is the root, a list index is a step, and inside a name "/"
        // becomes ~1 and "~" becomes ~0.
        std::set<std::string, std::less<>> repeats;  // objects that repeated one of their own members
    };
    // In the last case the second "d" drops the notes for /d and /d/m, but /dx must stay: it
    // shares the leading characters without lying inside /d.
    const Case cases[] = {
        {R"({"a":1,"a":2})", R"({"a":2})", {""}},
        {R"({"a":{"x":1},"a":[3]})", R"({"a":[3]})", {""}},
        {R"({"d":{"n":1,"n":2},"e":{"f":{"g":0,"g":1}}})", R"({"d":{"n":2},"e":{"f":{"g":1}}})", {"/d", "/e/f"}},
        {R"([{"k":1},{"k":1,"k":5}])", R"([{"k":1},{"k":5}])", {"/1"}},
        {R"({"a/b":{"~":{"z":1,"z":2}}})", R"({"a/b":{"~":{"z":2}}})", {"/a~1b/~0"}},
        {R"({"a":{"b":1},"b":{"a":2}})", R"({"a":{"b":1},"b":{"a":2}})", {}},
        // Notes inside a replaced value go with it.
        {R"({"d":{"n":1,"n":2,"m":{"x":0,"x":1}},"dx":{"y":0,"y":0},"d":{"n":3}})", R"({"d":{"n":3},"dx":{"y":0}})",
         {"", "/dx"}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_service(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(parsed->value, Json::parse(c.value)) << c.text;
        EXPECT_EQ(parsed->objects_with_repeats, c.repeats) << c.text;
    }
    auto nested = parse_service(R"({"details":{"raw":{"a":1,"a":2}}})");
    ASSERT_TRUE(nested.ok());
    EXPECT_FALSE(nested->has_repeats_in("/details"));  // only the object's own members count
    EXPECT_TRUE(nested->has_repeats_in("/details/raw"));
}

TEST(ServiceJson, RefusesWhatTheStrictReaderRefusesApartFromRepeats) {
    // One level past the limit, and properly closed, so depth is the only reason to refuse it.
    std::string deeper(kMaxDepth + 1, '[');
    deeper += std::string(kMaxDepth + 1, ']');
    // Byte positions count from 1: in the second text the closing brace after the comma is the
    // eighth byte, and empty input fails at byte 1.
    const std::pair<std::string, std::string> cases[] = {
        {"", "malformed JSON at byte 1"},
        {"{\"a\":1,}", "malformed JSON at byte 8"},
        {std::string("\"\xff\""), "invalid unicode in string at byte 2"},
        {deeper, "recursion limit exceeded"},
    };
    for (const auto& [text, reason] : cases) {
        auto parsed = parse_service(text);
        ASSERT_FALSE(parsed.ok()) << testing::PrintToString(text);
        EXPECT_EQ(parsed.error().message, reason) << testing::PrintToString(text);
        auto strict = parse_strict(text);
        ASSERT_FALSE(strict.ok());
        EXPECT_EQ(strict.error().message, reason);
    }
    // Accepting repeats must not blur number kinds: 1 stays unsigned and 1.0 stays floating point.
    auto typed = parse_service(R"([1,-1,1.0])");
    ASSERT_TRUE(typed.ok());
    EXPECT_TRUE(typed->value[0].is_number_unsigned());
    EXPECT_TRUE(typed->value[2].is_number_float());
}

}  // namespace
}  // namespace kova_desktop::json
