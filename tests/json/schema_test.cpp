/*
 * Checks which parsed values a schema accepts and the exact sentence it gives for a refusal. Every
 * case goes through reason(), which reads the text strictly, checks it against the schema and
 * hands back the message, empty when accepted. Whole sentences are compared, so a change of
 * wording fails here as well as a change of rule.
 */
#include <gtest/gtest.h>

#include "json/schema.hpp"

namespace kova_desktop::json {
namespace {

using namespace types;

// Text that does not parse gives "bad fixture", which no case expects, so a slip in a case's JSON
// cannot pass for an accepted value.
std::string reason(const SchemaRef& schema, const char* text) {
    auto parsed = parse_strict(text);
    if (!parsed) return "bad fixture";
    auto checked = schema->check(*parsed);
    return checked.ok() ? "" : checked.error().message;
}

// The wrong kind gives "invalid type", the right kind outside its range "invalid value": for u8,
// "1" in quotes is the first and 256 the second. 1.0 is no i64 although it is whole. An optional
// passes null and otherwise answers as its inner type does, so 300 still reads "expected u8".
TEST(Schema, ScalarTypes) {
    struct Case {
        SchemaRef type;
        const char* value;
        const char* reason;
    } cases[] = {
        {text(), "\"x\"", ""},
        {text(), "1", "invalid type: integer `1`, expected a string"},
        {boolean(), "0", "invalid type: integer `0`, expected a boolean"},
        {small_count(), "255", ""},
        {small_count(), "256", "invalid value: integer `256`, expected u8"},
        {small_count(), "-1", "invalid value: integer `-1`, expected u8"},
        {small_count(), "\"1\"", "invalid type: string \"1\", expected u8"},
        {port(), "65535", ""},
        {port(), "65536", "invalid value: integer `65536`, expected u16"},
        {nonzero_port(), "0", "invalid value: integer `0`, expected a nonzero u16"},
        {time(), "-9223372036854775808", ""},
        {time(), "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
        {time(), "1.0", "invalid type: floating point `1.0`, expected i64"},
        {optional(text()), "null", ""},
        {optional(small_count()), "300", "invalid value: integer `300`, expected u8"},
        {map(), "{}", ""},
        {map(), "[]", "invalid type: sequence, expected a map"},
        {list(text()), "[\"a\", 2]", "invalid type: integer `2`, expected a string"},
        {any(), "[{\"a\":null}]", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(reason(c.type, c.value), c.reason) << c.value;
}

// The object form ignores unknown members and lets the optional `id` be absent. The list form goes
// by position, so `id` needs its null there and two elements are too few.
TEST(Schema, RecordsAsObjectsOrLists) {
    auto link = record("SaveLink", {{"name", text()}, {"target", text()}, {"id", optional(text())}});
    EXPECT_EQ(reason(link, R"({"name":"n","target":"t"})"), "");
    EXPECT_EQ(reason(link, R"({"name":"n","target":"t","extra":1})"), "");
    EXPECT_EQ(reason(link, R"({"name":"n"})"), "missing field `target`");
    EXPECT_EQ(reason(link, R"(["n","t",null])"), "");
    EXPECT_EQ(reason(link, R"(["n","t"])"), "invalid length 2, expected struct SaveLink with 3 elements");
    EXPECT_EQ(reason(link, R"(["n","t",null,4])"), "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(reason(link, "true"), "invalid type: boolean `true`, expected struct SaveLink");
}

// The tag is read first and picks the fields to check, so without `action` the complaint names the
// tag and not `seconds`. Unlike a plain record, a tagged one has no list form.
TEST(Schema, TaggedRecordsAndWords) {
    auto request = tagged("Request", "action", {Variant{"status", {}}, Variant{"start", {{"seconds", u64()}}}});
    EXPECT_EQ(reason(request, R"({"action":"status"})"), "");
    EXPECT_EQ(reason(request, R"({"action":"start","seconds":60})"), "");
    EXPECT_EQ(reason(request, R"({"action":"start"})"), "missing field `seconds`");
    EXPECT_EQ(reason(request, R"({"action":"stop"})"), "unknown variant `stop`, expected `status` or `start`");
    EXPECT_EQ(reason(request, R"({"seconds":1})"), "missing field `action`");
    EXPECT_EQ(reason(request, "[]"), "invalid type: sequence, expected internally tagged enum Request");

    auto one = word("One", {"only"});
    EXPECT_EQ(reason(one, "\"other\""), "unknown variant `other`, expected `only`");
    EXPECT_EQ(reason(one, "3"), "invalid type: integer `3`, expected string or map");
}

}  // namespace
}  // namespace kova_desktop::json
