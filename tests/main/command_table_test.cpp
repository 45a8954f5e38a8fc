// The command table as a whole: names, the editor's allow-list, and what
// every command answers to record arguments in array form and to malformed
// input.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/command_gate.hpp"
#include "main/command_spec.hpp"
#include "support/test_app.hpp"

namespace kova_desktop {
namespace {

using json::Schema;
using testing::error_text;
using testing::TestApp;

// Walks the table and looks each name up again, so a duplicate, a lookup that lands on another
// row, or a row without a body is reported by name.
TEST(CommandTable, EveryNameResolvesToItsOwnRow) {
    std::set<std::string_view> seen;
    // The reference is needed: the lookup is compared by address, and a copied row would never
    // match.
    for (const auto& row : command_table()) {
        EXPECT_TRUE(seen.insert(row.name).second) << "duplicate " << row.name;
        EXPECT_EQ(find_command(row.name), &row) << row.name;
        EXPECT_TRUE(row.run) << row.name;
    }
}

TEST(CommandTable, NearMissesAreUnknown) {
    // Lookup is exact: blanks are not trimmed, case is not folded, and neither a shortened nor a
    // lengthened name matches.
    for (std::string_view name : {"", "Utility_settings", "utility_settings ", " utility_settings", "utility_setting",
                                  "utility_settingsx", "UTILITY_SETTINGS"}) {
        EXPECT_EQ(find_command(name), nullptr) << "'" << name << "'";
    }
}

TEST(CommandTable, EditorMayCallOnlyItsOwnCommands) {
    const std::set<std::string_view> expected = {
        "capture_edit",   "capture_image",   "capture_draft",   "capture_retry",      "capture_status",
        "capture_finish", "capture_recents", "capture_dismiss", "capture_save_draft", "utility_settings",
    };
    std::set<std::string_view> allowed;
    for (const auto& row : command_table())
        if (editor_may_call(row.name)) allowed.insert(row.name);
    // Comparing whole sets catches both a command the editor gains and one it loses.
    EXPECT_EQ(allowed, expected);
}

TEST(CommandTable, StreamingCommandsTakeAChannelLast) {
    for (std::string_view name : {"utility_chat_stream", "utility_local_chat_stream", "utility_arena_stream"}) {
        const CommandSpec* row = find_command(name);
        // A missing row must stop the test here, because the next checks read through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->params.back().kind, ParamKind::channel) << name;
        EXPECT_EQ(row->params.back().key, "onEvent");
    }
}

// A value the schema accepts, with every record written in its array form.
Json array_form_sample(const Schema& schema) {
    // Works down the schema recursively, so a schema that contained itself would never finish.
    switch (schema.kind()) {
        case Schema::Kind::text: return "x";
        case Schema::Kind::boolean: return false;
        // Tries 0 first and falls back to 1 for numbers that must not be zero, such as a nonzero
        // port.
        case Schema::Kind::unsigned_int: return schema.check(Json(0)).ok() ? 0 : 1;
        case Schema::Kind::signed_int: return -1;
        case Schema::Kind::floating: return 0.5;
        case Schema::Kind::any: return Json::object();
        case Schema::Kind::map: return Json::object();
        // One element rather than an empty list, so that the element's own schema is exercised
        // too.
        case Schema::Kind::list: return Json::array({array_form_sample(*schema.inner())});
        case Schema::Kind::word: return schema.words().front();
        // Fills the optional value in instead of sending null, so its inner schema is reached as
        // well.
        case Schema::Kind::optional: return array_form_sample(*schema.inner());
        case Schema::Kind::record: {
            Json out = Json::array();
            // Position stands for the member's name here, so declaration order matters: a text
            // followed by a boolean becomes ["x", false].
            for (const auto& member : schema.members()) out.push_back(array_form_sample(*member.type));
            return out;
        }
        case Schema::Kind::tagged: {
            // A tagged record needs its tag, so it stays an object; its
            // members' records take the array form.
            const auto& variant = schema.variants().back();
            Json out{{schema.tag(), variant.name}};
            for (const auto& member : variant.members) out[member.name] = array_form_sample(*member.type);
            return out;
        }
    }
    return nullptr;
}

Json arguments_for(const CommandSpec& row) {
    Json payload = Json::object();
    for (const auto& param : row.params) {
        if (param.kind == ParamKind::json) payload[std::string(param.key)] = array_form_sample(*param.type);
        // Any number after the prefix satisfies the channel format. Without this entry the
        // streaming commands would be refused for a missing key.
        if (param.kind == ParamKind::channel) payload[std::string(param.key)] = "__CHANNEL__:7";
    }
    return payload;
}

// Texts that only a library or a fault of ours would produce.
void expect_plain_answer(const std::string& command, const std::string& payload, const CommandOutcome& outcome) {
    const std::string text = error_text(outcome);
    // "failed unexpectedly" is what the dispatcher answers when a body throws, so listing it makes
    // an escaped exception fail the test even though its own text was hidden.
    for (const char* leak : {"json.exception", "type_error", "out_of_range", "parse_error", "basic_string", "std::",
                             "failed unexpectedly", "Utility storage lock"})
        EXPECT_EQ(text.find(leak), std::string::npos) << command << " " << payload << " → " << text;
}

class WholeTable : public ::testing::Test {
protected:
    // Runs before the test body creates its TestApp, so the variable is already in place by then.
    // It stays set for the rest of the process.
    void SetUp() override {
        // Bodies that reach the workspace service meet a closed loopback port
        // at once instead of the real service.
        setenv("KOVA_TEST_SERVICE_ORIGIN", "https://127.0.0.1:9", 1);
    }
};

TEST_F(WholeTable, RecordArgumentsInArrayFormReachTheBody) {
    // One app serves all rows, so each command meets whatever state the earlier ones left behind.
    TestApp t;
    ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
    for (const auto& row : command_table()) {
        if (row.params.empty()) continue;
        const std::string payload = arguments_for(row).dump();
        CommandOutcome outcome = t.call(std::string(row.name), payload, "launcher");
        const std::string text = error_text(outcome);
        // Looks only at the start of the text, where the argument reader puts these words.
        EXPECT_EQ(text.rfind("invalid args", 0), std::string::npos) << row.name << " " << payload << " → " << text;
        expect_plain_answer(std::string(row.name), payload, outcome);
    }
}

TEST_F(WholeTable, MalformedInputNeverLeaksALibraryText) {
    TestApp t;
    ASSERT_TRUE(t.setup_status().ok());
    const char* whole_payloads[] = {"[]", "null", "\"x\"", "7", "{}", "[[[[[[]]]]]]"};
    // 18446744073709551616 is 2 to the power of 64, one more than the largest unsigned 64-bit
    // integer. The lists probe the array form of records with too many, null or empty members.
    const char* member_values[] = {"null", "\"\"", "-1", "1.5", "18446744073709551616", "[]", "{}", "[1,2,3,4,5,6,7,8,9,10]",
                                   "[null,null,null]", "{\"action\":7}", "{\"kind\":\"nope\"}", "[\"\",\"\",\"\"]"};
    for (const auto& row : command_table()) {
        const std::string name(row.name);
        for (const char* payload : whole_payloads) expect_plain_answer(name, payload, t.call(name, payload, "launcher"));
        for (const auto& param : row.params) {
            // Only JSON arguments are replaced; malformed channels have their own rows in the
            // gate's table.
            if (param.kind != ParamKind::json) continue;
            for (const char* value : member_values) {
                // Rebuilt for each value, so one argument is wrong at a time and the others stay
                // acceptable. Otherwise an earlier bad argument would stop the reader before the
                // one under test.
                Json base = arguments_for(row);
                base[std::string(param.key)] = Json::parse(value);
                expect_plain_answer(name, base.dump(), t.call(name, base.dump(), "launcher"));
            }
        }
    }
    // After all of that, the store is still usable.
    EXPECT_TRUE(t.call("utility_clipboard_list", R"({"input":["","all",5]})").ok());
}

}  // namespace
}  // namespace kova_desktop
