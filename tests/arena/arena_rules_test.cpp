// The Arena's own rules: identifiers, follow-up texts, the event reader and
// the follow-up queue book, without a service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "utility/arena/arena_events.hpp"
#include "utility/arena/arena_rules.hpp"
#include "utility/arena/queues.hpp"

namespace kova_desktop::utility::arena {
namespace {

using Json = nlohmann::json;

TEST(ArenaRules, IdentifiersThatMayGoIntoAServicePath) {
    struct Case {
        std::string id;
        bool ok;
    };
    // 118 letters plus "_-" make 120 characters, the longest accepted ID; 121 fail. ASCII letters,
    // digits, '_' and '-' pass, while a dot, a slash, a space, a percent sign and a UTF-8 letter
    // do not.
    const std::vector<Case> cases = {
        {std::string(118, 'a') + "_-", true}, {std::string(121, 'a'), false}, {"", false},   {"a.b", false},
        {"a/b", false},                       {"a b", false},                 {"Zz09", true}, {"%2e", false},
        {"\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        auto checked = validate_arena_id(c.id);
        EXPECT_EQ(checked.ok(), c.ok) << c.id;
        if (!c.ok) {
            EXPECT_EQ(checked.error().message, "Invalid Arena ID");
        }
    }
}

TEST(ArenaRules, FollowUpTextsAreCountedInUtf16Units) {
    // A character outside the BMP takes two UTF-16 units, so 12,000 of them count as 24,000 and
    // are refused although the number of characters is within the limit.
    std::string astral;
    for (int i = 0; i < 12000; ++i) astral += "\xF0\x9F\x98\x80";  // 12,000 characters, 24,000 units
    std::string bmp_over_bytes;
    for (int i = 0; i < 16001; ++i) bmp_over_bytes += "\xE2\x82\xAC";  // 16,001 units, 48,003 bytes
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // The blank test has to know Unicode spaces: U+00A0 and U+3000 alone count as empty. Spaces
    // around real text do not make it invalid.
    const std::vector<Case> cases = {
        {"12,000 letters", std::string(12000, 'x'), true},
        {"12,001 letters", std::string(12001, 'x'), false},
        {"outside the BMP", astral, false},
        {"only spaces", "   \t\n", false},
        {"only no-break spaces", "\xC2\xA0\xE3\x80\x80", false},
        {"over 48,000 bytes", bmp_over_bytes, false},
        {"padded text", "  why?  ", true},
    };
    for (const auto& c : cases) {
        auto checked = validate_arena_followup(c.text);
        EXPECT_EQ(checked.ok(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(checked.error().message, "Enter a follow-up of up to 12,000 characters.") << c.name;
        }
    }
}

// The last argument is the revision the caller last saw. The book refuses an add whose number is
// not its own, and a successful add raises it by one.
TEST(ArenaQueueBook, OneFollowUpPerArenaAndAtMost32) {
    QueueBook book;
    ASSERT_TRUE(queue_arena_followup(book, "a1", "first", "chat", 0).ok());
    EXPECT_EQ(book.revision, 1u);
    // Carries the current revision 1, so the refusal is due to the duplicate and not to a stale
    // number.
    EXPECT_EQ(queue_arena_followup(book, "a1", "again", "chat", 1).error().message,
              "A follow-up is already queued for this Arena.");
    // The Arena is new but the revision is stale: 0 against the book's 1.
    EXPECT_EQ(queue_arena_followup(book, "a2", "late", "chat", 0).error().message,
              "The Arena queue changed. Try queuing the question again.");
    // "a1" is already in, so these 31 adds fill the book to 32. Passing book.revision afresh keeps
    // each add current.
    for (int i = 2; i <= 32; ++i)
        ASSERT_TRUE(queue_arena_followup(book, "a" + std::to_string(i), "q", "chat", book.revision).ok()) << i;
    // A new Arena with the right revision, so only the full book can refuse it.
    EXPECT_EQ(queue_arena_followup(book, "a33", "q", "chat", book.revision).error().message,
              "Finish an Arena or remove an existing queued question.");
    EXPECT_EQ(book.followups.size(), 32u);
    // 32 successful adds give 32; the three refusals did not raise it.
    EXPECT_EQ(book.revision, 32u);
    // The revision belongs to the whole book, not to one Arena, so an Arena without an entry
    // reports the same number with a null text.
    EXPECT_EQ(arena_queue_state(book, "a1"), (Json{{"revision", 32}, {"text", "first"}}));
    EXPECT_EQ(arena_queue_state(book, "a99"), (Json{{"revision", 32}, {"text", nullptr}}));
}

// An unforced take is a read by a window; a forced one belongs to a decision and ignores who
// queued the text.
TEST(ArenaQueueBook, TakingHandsTheTextOnlyToItsWindowUnlessForced) {
    struct Case {
        const char* name;
        std::optional<std::string> decider;
        bool saving;
        std::string caller;
        bool force;
        bool taken;
    };
    // The entry is queued by "launcher". With no decider its owner may read it; a decider takes
    // over that right, so the owner is then refused. The saving mark blocks even the owner, and
    // force lets "chat" take what "launcher" queued.
    const std::vector<Case> cases = {
        {"owner reads", std::nullopt, false, "launcher", false, true},
        {"other window reads", std::nullopt, false, "chat", false, false},
        {"decider reads", std::string("chat"), false, "chat", false, true},
        {"owner after another window decided", std::string("chat"), false, "launcher", false, false},
        {"while a decision is saved", std::nullopt, true, "launcher", false, false},
        {"a decision from the other window", std::nullopt, false, "chat", true, true},
    };
    for (const auto& c : cases) {
        QueueBook book;
        book.followups["x"] = ArenaFollowup{"next?", "launcher", c.decider, c.saving};
        book.revision = 5;
        auto taken = take_arena_followup(book, "x", c.caller, c.force);
        EXPECT_EQ(taken.has_value(), c.taken) << c.name;
        // A refused take must leave the book as it was, with revision 5 and the entry in place.
        EXPECT_EQ(book.revision, c.taken ? 6u : 5u) << c.name;
        EXPECT_EQ(book.followups.count("x"), c.taken ? 0u : 1u) << c.name;
    }
    QueueBook empty;
    EXPECT_FALSE(take_arena_followup(empty, "x", "chat", false));
    EXPECT_EQ(empty.revision, 0u);
    EXPECT_FALSE(take_arena_followup(empty, "x", "chat", true));
    EXPECT_EQ(empty.revision, 1u) << "a decision raises the revision even without an entry";
}

TEST(ArenaQueueBook, ASessionChangeDropsEverythingAndRaisesBothCounters) {
    Queues queues;
    {
        // The inner block gives the lock back before clear_arena_queues needs the same book.
        auto book = queues.book().lock();
        ASSERT_TRUE(book);
        ASSERT_TRUE(queue_arena_followup(**book, "a1", "q", "chat", 0).ok());
    }
    clear_arena_queues(queues);
    auto book = queues.book().lock();
    ASSERT_TRUE(book);
    EXPECT_TRUE((*book)->followups.empty());
    EXPECT_EQ((*book)->session_epoch, 1u);
    // One for the add and one for the clearing. The revision is not set back to 0, so a number
    // seen before the change cannot match again.
    EXPECT_EQ((*book)->revision, 2u);
}

// ---- the event reader -------------------------------------------------------

struct Read {
    std::vector<Json> events;
    Status status;
};

// Feeds the pieces as if they came from the network one by one. It stops at the first failure, so
// finish() is reached only when every piece was accepted, and the events relayed until then are
// kept.
Read read_body(const std::vector<std::string>& pieces) {
    Read out;
    ArenaEventReader reader([&](const Json& event) -> Status {
        out.events.push_back(event);
        return {};
    });
    for (const auto& piece : pieces) {
        out.status = reader.feed(piece);
        if (!out.status) return out;
    }
    out.status = reader.finish();
    return out;
}

TEST(ArenaEventReader, EveryDataLineIsOneEventAndThePassMustFinish) {
    const std::string start = R"(data: {"type":"start","arenaId":"a1"})";
    const std::string done = R"(data: {"type":"done"})";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::size_t relayed;
        const char* sentence;  // nullptr: success
    };
    // An event ends at "\n\n". "\r\n\r\n" does not contain that, so nothing is relayed, while
    // "\r\n\n" does and its CR is dropped. "data:" without the following space is not a data line,
    // which is why the invalid type there does no harm. Data after done is refused before it is
    // parsed: the sentence is about the pass, not about bad JSON.
    const std::vector<Case> cases = {
        {"start and done", {start + "\n\n" + done + "\n\n"}, 2, nullptr},
        {"blank tail", {start + "\n\n" + done + "\n\n \t\r\n\f\n"}, 2, nullptr},
        {"an event after done", {start + "\n\n" + done + "\n\ndata: not json\n\n"}, 2,
         "Unexpected event after this model pass"},
        {"error ends the pass", {R"(data: {"type":"error","message":"m"})" "\n\n"}, 1, nullptr},
        {"no done", {start + "\n\n"}, 1, "Chat ended before completion. Open its history to inspect the saved turn."},
        {"two data lines in one block",
         {R"(data: {"type":"delta","side":"a","text":"x"})" "\n" R"(data: {"type":"delta","side":"b","text":"y"})"
          "\n\n" + done + "\n\n"},
         3, nullptr},
        {"lines that are not data", {"event: x\nid: 4\n: note\ndata:{\"type\":\"nope\"}\n\n" + done + "\n\n"}, 1, nullptr},
        {"CR LF blocks never end", {start + "\r\n\r\n" + done + "\r\n\r\n"}, 0,
         "Chat ended before completion. Open its history to inspect the saved turn."},
        {"CR before LF is dropped", {start + "\r\n\n" + done + "\n\n"}, 2, nullptr},
        {"tool call", {R"(data: {"type":"tool_call"})" "\n\n"}, 0, "Unknown chat event"},
        {"judgment", {R"(data: {"type":"judgment","judgment":{}})" "\n\n" + done + "\n\n"}, 2, nullptr},
        {"array", {"data: [1]\n\n"}, 0, "Unknown chat event"},
        {"number", {"data: 7\n\n"}, 0, "Unknown chat event"},
        {"null", {"data: null\n\n"}, 0, "Unknown chat event"},
        {"type not text", {R"(data: {"type":1})" "\n\n"}, 0, "Unknown chat event"},
        {"malformed", {"data: {\n\n"}, 0, "Invalid chat event"},
        {"not UTF-8", {"data: {\"type\":\"delta\",\"text\":\"\xff\"}\n\n"}, 0, "Invalid chat encoding"},
        {"split anywhere", {"da", "ta: {\"type\":\"st", "art\"}\n", "\ndata: {\"type\":\"done\"}\n", "\n"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        Read r = read_body(c.pieces);
        EXPECT_EQ(r.events.size(), c.relayed) << c.name;
        if (c.sentence) {
            ASSERT_FALSE(r.status.ok()) << c.name;
            EXPECT_EQ(r.status.error().message, c.sentence) << c.name;
        } else {
            // error() is read only for a failed status, since an ok one has no error to show.
            EXPECT_TRUE(r.status.ok()) << c.name << ": " << (r.status.ok() ? "" : r.status.error().message);
        }
    }
}

TEST(ArenaEventReader, BlockLimitCountsBytesBeforeTheBlockEnd) {
    auto block_ending_at = [](std::size_t index) {
        const std::string head = R"(data: {"type":"delta","side":"a","text":")";
        const std::string tail = "\"}";
        // The index counts the bytes before "\n\n", so the filler is what head and tail leave of
        // it. An index smaller than those two would wrap around, as the sizes are unsigned.
        return head + std::string(index - head.size() - tail.size(), 'x') + tail + "\n\n";
    };
    const std::string done = "data: {\"type\":\"done\"}\n\n";
    // 131,072 bytes, which is 128 KiB, still pass; one byte more is refused.
    EXPECT_TRUE(read_body({block_ending_at(131072) + done}).status.ok());
    Read over = read_body({block_ending_at(131073) + done});
    ASSERT_FALSE(over.status.ok());
    EXPECT_EQ(over.status.error().message, "Chat event exceeds transport limit");
    // Without any block end the buffer is bounded the same way.
    Read endless = read_body({std::string(131073, 'x')});
    ASSERT_FALSE(endless.status.ok());
    EXPECT_EQ(endless.status.error().message, "Chat event exceeds transport limit");
}

TEST(ArenaEventReader, ARelayFailureEndsTheReading) {
    int seen = 0;
    ArenaEventReader reader([&](const Json&) -> Status {
        ++seen;
        return Error("Arena window closed");
    });
    auto fed = reader.feed("data: {\"type\":\"start\"}\n\ndata: {\"type\":\"done\"}\n\n");
    ASSERT_FALSE(fed.ok());
    EXPECT_EQ(fed.error().message, "Arena window closed");
    // Both events arrive in one piece, yet the second is not handed over once the first has
    // failed, and feed returns the handler's own error.
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace kova_desktop::utility::arena
