// The road of a call through the gate and the dispatcher, with the exact
// texts a front end shows for each refusal.

#include <gtest/gtest.h>

#include "main/command_context.hpp"
#include "main/command_spec.hpp"
#include "support/test_app.hpp"

namespace kova_desktop {
namespace {

using testing::error_text;
using testing::TestApp;

// One row is one call and the text it must be refused with. The rows feed GateTable, which runs
// each against an app of its own, so no row depends on another.
struct GateCase {
    // Names the case in failure output and, once cleaned, becomes the test's name, so it must stay
    // unique even after punctuation turns into underscores.
    const char* what;
    // The label of the calling window decides whether the editor's restriction applies. The match
    // is on the prefix "screenshot-", with its dash and in lower case, so "screenshot-" alone
    // counts while "screenshot" and "Screenshot-1" do not.
    const char* window;
    // Looked up exactly as written, and repeated unchanged in the refusal: an empty name leaves
    // two blanks in a row in "Command  not found".
    const char* command;
    // Kept as JSON text rather than a parsed value, because some cases depend on the spelling: a
    // key given twice would be lost in an ordinary parsed object.
    const char* payload;
    // Compared in full, so a change of wording, quoting or punctuation in a refusal shows up here.
    const char* expected_error;
};

// The rows fix the order of the checks. The editor restriction comes first, before the name is
// looked up or an argument decoded, then the unknown name, then the arguments in declaration
// order. Number limits follow the named type: 256 is one too many for u8, whose top is 255, and
// 70000 exceeds the 65535 of u16. 1.0 counts as a floating point value, not an integer. A channel
// that is text but malformed gets a message of its own, while a missing or non-text channel gets
// the usual "invalid args" form.
const GateCase kGateCases[] = {
    // Annotation-editor windows.
    {"editor refused", "screenshot-7", "utility_update_settings", "{}", "Unavailable in the screenshot editor."},
    {"bare prefix is an editor", "screenshot-", "utility_update_settings", "{}", "Unavailable in the screenshot editor."},
    {"editor before not-found", "screenshot-7", "no_such_command", "{}", "Unavailable in the screenshot editor."},
    {"editor decodes nothing", "screenshot-7", "reveal_download", "{\"id\":5}", "Unavailable in the screenshot editor."},
    {"no dash is not an editor", "screenshot", "no_such_command", "{}", "Command no_such_command not found"},
    {"capital S is not an editor", "Screenshot-1", "no_such_command", "{}", "Command no_such_command not found"},
    // Names.
    {"empty name", "main", "", "{}", "Command  not found"},
    {"capitalised name", "main", "Utility_settings", "{}", "Command Utility_settings not found"},
    {"trailing blank", "main", "utility_settings ", "{}", "Command utility_settings  not found"},
    // Text.
    {"missing key", "main", "reveal_download", "{}",
     "invalid args `id` for command `reveal_download`: command reveal_download missing required key id"},
    {"array payload has no members", "main", "reveal_download", "[\"x\"]",
     "invalid args `id` for command `reveal_download`: command reveal_download missing required key id"},
    {"null for required text", "main", "reveal_download", "{\"id\":null}",
     "invalid args `id` for command `reveal_download`: invalid type: null, expected a string"},
    {"number for text", "main", "reveal_download", "{\"id\":5}",
     "invalid args `id` for command `reveal_download`: invalid type: integer `5`, expected a string"},
    {"repeated top-level key", "main", "reveal_download", "{\"id\":\"a\",\"id\":\"b\"}",
     "invalid args `id` for command `reveal_download`: duplicate field `id`"},
    // Small counts.
    {"small count over range", "main", "welcome_tour_step", "{\"step\":256}",
     "invalid args `step` for command `welcome_tour_step`: invalid value: integer `256`, expected u8"},
    {"small count negative", "main", "utility_workspace_chat_image", "{\"conversationId\":\"c\",\"turnId\":\"t\",\"index\":-1}",
     "invalid args `index` for command `utility_workspace_chat_image`: invalid value: integer `-1`, expected u8"},
    {"small count fraction", "main", "utility_workspace_chat_image", "{\"conversationId\":\"c\",\"turnId\":\"t\",\"index\":1.5}",
     "invalid args `index` for command `utility_workspace_chat_image`: invalid type: floating point `1.5`, expected u8"},
    {"small count 1.0 is not an integer", "main", "utility_workspace_chat_image",
     "{\"conversationId\":\"c\",\"turnId\":\"t\",\"index\":1.0}",
     "invalid args `index` for command `utility_workspace_chat_image`: invalid type: floating point `1.0`, expected u8"},
    // Booleans, ports, times, maps.
    {"text for boolean", "main", "utility_chat_skill_project", "{\"clear\":\"yes\"}",
     "invalid args `clear` for command `utility_chat_skill_project`: invalid type: string \"yes\", expected a boolean"},
    {"port over range", "main", "utility_local_models", "{\"port\":70000}",
     "invalid args `port` for command `utility_local_models`: invalid value: integer `70000`, expected u16"},
    {"optional port zero", "main", "launcher_processes", "{\"port\":0}",
     "invalid args `port` for command `launcher_processes`: invalid value: integer `0`, expected a nonzero u16"},
    {"text for time", "main", "launcher_calendar_travel",
     "{\"origin\":\"a\",\"destination\":\"b\",\"arriveBy\":\"soon\",\"mode\":\"walking\"}",
     "invalid args `arriveBy` for command `launcher_calendar_travel`: invalid type: string \"soon\", expected i64"},
    {"list for map", "main", "launcher_mac_calendar", "{\"requestAccess\":true,\"choices\":[]}",
     "invalid args `choices` for command `launcher_mac_calendar`: invalid type: sequence, expected a map"},
    // Records.
    {"record member missing", "main", "utility_clipboard_get", "{\"input\":{}}",
     "invalid args `input` for command `utility_clipboard_get`: missing field `id`"},
    {"record of wrong kind", "main", "utility_clipboard_get", "{\"input\":\"x\"}",
     "invalid args `input` for command `utility_clipboard_get`: invalid type: string \"x\", expected struct IdInput"},
    {"record member repeated", "main", "utility_clipboard_get", "{\"input\":{\"id\":\"a\",\"id\":\"b\"}}",
     "invalid args `input` for command `utility_clipboard_get`: duplicate field `id`"},
    {"record as too short a list", "main", "utility_link_save", "{\"input\":[\"n\"]}",
     "invalid args `input` for command `utility_link_save`: invalid length 1, expected struct SaveLink with 3 elements"},
    // Tagged records and words.
    {"unknown variant", "main", "launcher_caffeinate", "{\"input\":{\"action\":\"go\"}}",
     "invalid args `input` for command `launcher_caffeinate`: unknown variant `go`, expected one of `status`, `start`, `stop`"},
    {"tag missing", "main", "launcher_caffeinate", "{\"input\":{}}",
     "invalid args `input` for command `launcher_caffeinate`: missing field `action`"},
    {"variant member missing", "main", "launcher_mail", "{\"input\":{\"kind\":\"search\",\"accountId\":\"a\"}}",
     "invalid args `input` for command `launcher_mail`: missing field `query`"},
    {"unknown word", "main", "capture_start", "{\"mode\":\"video\",\"delay\":0}",
     "invalid args `mode` for command `capture_start`: unknown variant `video`, expected one of `area`, `window`, `screen`, `record`"},
    // Channels.
    {"channel without prefix", "main", "utility_chat_stream", "{\"input\":{\"requestId\":\"r\",\"accountId\":\"a\",\"prompt\":\"p\"},\"onEvent\":\"7\"}",
     "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
    {"channel without number", "main", "utility_chat_stream",
     "{\"input\":{\"requestId\":\"r\",\"accountId\":\"a\",\"prompt\":\"p\"},\"onEvent\":\"__CHANNEL__:\"}",
     "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
    {"channel with trailing text", "main", "utility_chat_stream",
     "{\"input\":{\"requestId\":\"r\",\"accountId\":\"a\",\"prompt\":\"p\"},\"onEvent\":\"__CHANNEL__:12x\"}",
     "invalid channel value `__CHANNEL__:12x`, expected a string in the `__CHANNEL__:ID` format"},
    {"channel missing", "main", "utility_chat_stream", "{\"input\":{\"requestId\":\"r\",\"accountId\":\"a\",\"prompt\":\"p\"}}",
     "invalid args `onEvent` for command `utility_chat_stream`: command utility_chat_stream missing required key onEvent"},
    {"channel of wrong kind", "main", "utility_chat_stream", "{\"input\":{\"requestId\":\"r\",\"accountId\":\"a\",\"prompt\":\"p\"},\"onEvent\":1}",
     "invalid args `onEvent` for command `utility_chat_stream`: invalid type: integer `1`, expected a string"},
    // Order: the first failing key in declaration order is the one named.
    {"first failing key wins", "main", "open_login", "{\"useCode\":\"x\"}",
     "invalid args `code` for command `open_login`: command open_login missing required key code"},
    {"input before channel", "main", "utility_chat_stream", "{\"onEvent\":\"bad\"}",
     "invalid args `input` for command `utility_chat_stream`: command utility_chat_stream missing required key input"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GateCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.what; }

// Holds nothing itself: the app is made inside the test body, and this type only ties the table's
// rows to the test.
class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTable, AnswersWithTheExactText) {
    const GateCase& c = GetParam();
    TestApp app;
    // The order here is command, payload, window, while the row lists the window first. All three
    // are C strings, so a swap would still compile.
    CommandOutcome outcome = app.call(c.command, c.payload, c.window);
    EXPECT_EQ(error_text(outcome), c.expected_error) << c.what;
    // A refusal must answer once: no answer would leave the caller waiting, and a second would
    // reply to a call already settled.
    EXPECT_EQ(app.last_answer_count(), 1) << c.what;
}

// Turns each row into a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, GateTable, ::testing::ValuesIn(kGateCases), [](const auto& info) {
    std::string name = info.param.what;
    // Test names may hold only letters, digits and underscores, so "small count 1.0 is not an
    // integer" becomes "small_count_1_0_is_not_an_integer".
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(Gate, BytesPayloadWhereJsonIsExpected) {
    TestApp app;
    // call_with passes a ready-made payload, since raw bytes cannot be expressed as the JSON text
    // that call takes.
    CommandOutcome outcome = app.call_with("reveal_download", CommandPayload(RawRequest{{1, 2, 3}, {}}));
    // The key is not simply reported missing: the text says that the call carried bytes where a
    // value for that key was expected.
    EXPECT_EQ(error_text(outcome),
              "invalid args `id` for command `reveal_download`: command reveal_download expected a value for key id "
              "but the IPC call used a bytes payload");
}

TEST(Gate, AcceptedArgumentsReachTheBody) {
    // Valid arguments decode, so whatever answers comes from the body, not
    // from the argument reader.
    const std::pair<const char*, const char*> calls[] = {
        {"open_workspace", "[1,2]"},
        {"utility_clipboard_get", "{\"input\":[\"id-1\"]}"},
        {"launcher_calendar_travel", "{\"origin\":\"a\",\"destination\":\"b\",\"arriveBy\":-5,\"mode\":\"driving\"}"},
        {"welcome_tour_step", "{\"step\":null}"},
        {"launcher_processes", "{\"port\":65535}"},
        {"reveal_download", "{\"id\":\"x\",\"ignored\":1,\"ignored\":2}"},
    };
    for (const auto& [command, payload] : calls) {
        // A new app for each call keeps the effects of one command body away from the next.
        TestApp app;
        std::string error = error_text(app.call(command, payload));
        // The body may still fail for reasons of its own. Only the wording of the argument and
        // channel readers is ruled out, and the search covers the whole text.
        EXPECT_EQ(error.find("invalid args"), std::string::npos) << command << ": " << error;
        EXPECT_EQ(error.find("invalid channel"), std::string::npos) << command << ": " << error;
    }
}

TEST(Gate, ObjectErrorsStayObjects) {
    TestApp app;
    CommandOutcome accounts = app.call("utility_accounts");
    // Reading error() makes sense only on a failed outcome, so a success has to stop the test
    // here.
    ASSERT_FALSE(accounts.ok());
    // The front end needs the separate members, so the error has to arrive as an object and not
    // flattened into one string.
    ASSERT_TRUE(accounts.error().value.is_object()) << accounts.error().value.dump();
    EXPECT_TRUE(accounts.error().value.contains("expired"));
    EXPECT_TRUE(accounts.error().value.contains("message"));

    // The kind "cached" decodes with no further members, so the refusal comes from the command's
    // body.
    CommandOutcome mail = app.call("launcher_mail", "{\"input\":{\"kind\":\"cached\"}}");
    ASSERT_FALSE(mail.ok());
    ASSERT_TRUE(mail.error().value.is_object()) << mail.error().value.dump();
    // Compares the whole object, so an additional member would fail as well as a changed one.
    EXPECT_EQ(mail.error().value, (Json{{"kind", "access"}, {"message", "Open Mail in the enabled launcher."}}));
}

// A body that throws is our fault: the caller hears one plain sentence that
// names the command, never the exception's own text.
TEST(Gate, AThrowingBodyAnswersAPlainSentence) {
    TestApp app;
    // This command is not in the table. The spec is built here and handed straight to run_command,
    // so neither the name lookup nor the editor check takes part.
    CommandSpec spec{"utility_throwing_probe", Runs::main, false, {}, {},
                     [](CommandContext&, const CommandPayload&) -> CommandOutcome {
                         // The text imitates a JSON library error, the kind of message that must
                         // not reach the caller.
                         throw std::out_of_range("[json.exception.out_of_range.401] array index 3 is out of range");
                     }};
    // Starts empty, so a call that never answers can be told from one that answers with an error.
    std::optional<CommandOutcome> answer;
    CommandCall call{"utility_throwing_probe", json::Payload{Json::object(), {}}, "main",
                     [&](CommandOutcome outcome) { answer = std::move(outcome); }};
    run_command(app.app(), spec, call);
    // Checked directly after run_command, so the answer has to be delivered before that call
    // returns, even though the body threw.
    ASSERT_TRUE(answer.has_value());
    // An exact comparison, which also proves that nothing of the exception's text was added to the
    // sentence.
    EXPECT_EQ(error_text(*answer), "Command utility_throwing_probe failed unexpectedly");
}

}  // namespace
}  // namespace kova_desktop
