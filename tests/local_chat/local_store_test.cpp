// The local chat store: turns and conversations, the history sent to the
// model within its budget, and the summaries of the list.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_app.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/store/schema.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace utility::local_chat;
using utility::store::Connection;

// Runs the local chat store against the database of a TestApp. Turns are inserted as running and
// then finished, and are read back as a whole conversation, as the message list for the model, or
// as list summaries. The helpers take the store's lock themselves, so tests call them outside a
// with_db block, while a block groups several steps on one connection. Tests build their state by
// adding turns in order, because age decides what the history keeps and how the list is sorted.
class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.setup_status().ok()); }

    // The lock guard lives until work has returned, and the plain auto return type hands the
    // result back by value, so nothing returned refers to the guard.
    template <class Work>
    auto with_db(Work&& work) {
        auto db = t.app().state<utility::UtilityState>()->store.lock();
        return work(**db);
    }
    // Without a conversation the request id becomes the id of a new one. Status "running" leaves
    // the turn open; any other status finishes it at once with the given answer.
    void turn(const std::string& request, const std::optional<std::string>& conversation, const std::string& prompt,
              const std::string& answer, const std::string& status) {
        with_db([&](Connection& db) {
            auto c = insert_local_turn(db, conversation, request, prompt, "m");
            ASSERT_TRUE(c) << c.error().message;
            if (status != "running") {
                ASSERT_TRUE(finish_local_turn(db, request, answer, status).ok());
            }
        });
    }
    // A failed read is recorded as a test failure and becomes an empty list, so callers check the
    // size before they index.
    std::vector<Json> history(const std::string& conversation, std::optional<std::string> preface = std::nullopt) {
        return with_db([&](Connection& db) {
            auto h = local_history_messages(db, conversation, preface);
            EXPECT_TRUE(h) << (h ? "" : h.error().message);
            return h ? *h : std::vector<Json>{};
        });
    }
    testing::TestApp t;
};

TEST_F(LocalStoreTest, ConversationsAreNamedAfterTheirFirstTurnAndMustExistToContinue) {
    turn("local_a1", std::nullopt, "First", "One", "complete");
    // Left open on purpose: the next insert into this conversation must be refused while this turn
    // runs.
    turn("local_a2", std::string("local_a1"), "Second", "", "running");
    with_db([&](Connection& db) {
        auto unknown = insert_local_turn(db, std::string("local_zz"), "local_b1", "p", "m");
        EXPECT_EQ(unknown ? "" : unknown.error().message, "Local chat not found");
        // One running turn per conversation.
        auto second_running = insert_local_turn(db, std::string("local_a1"), "local_a3", "p", "m");
        EXPECT_FALSE(second_running);
        // Finishing with status "running" stores the partial text but keeps the turn open, which
        // is why the next call can still close it. After "interrupted" the turn is final and a
        // further finish is refused.
        EXPECT_TRUE(finish_local_turn(db, "local_a2", "partial so far", "running").ok());
        EXPECT_TRUE(finish_local_turn(db, "local_a2", "Two", "interrupted").ok());
        auto again = finish_local_turn(db, "local_a2", "Two", "complete");
        EXPECT_EQ(again ? "" : again.error().message, "This local turn is no longer active");

        auto loaded = load_local_conversation(db, "local_a1");
        ASSERT_TRUE(loaded);
        const Json& messages = (*loaded)["messages"];
        // Two turns give two messages apiece, so index 3 is the assistant side of the second turn.
        // Message ids are the request id plus a suffix for the role.
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0], (Json{{"content", "First"}, {"id", "local_a1-user"}, {"images", Json::array()},
                                     {"role", "user"}, {"status", "complete"}}));
        EXPECT_EQ(messages[3], (Json{{"content", "Two"}, {"id", "local_a2-assistant"}, {"model", "m"},
                                     {"requestId", "local_a2"}, {"role", "assistant"}, {"status", "interrupted"}}));
        auto missing = load_local_conversation(db, "local_none");
        EXPECT_EQ(missing ? "" : missing.error().message, "Local chat not found");
    });
}

TEST_F(LocalStoreTest, HistoryKeepsTheNewestTwentyEligibleTurnsOldestFirst) {
    turn("local_h0", std::nullopt, "p0", "a0", "complete");
    for (int i = 1; i < 25; ++i) turn("local_h" + std::to_string(i), std::string("local_h0"), "p" + std::to_string(i),
                                      "a" + std::to_string(i), i == 12 ? "interrupted" : "complete");
    auto h = history("local_h0");
    // Of 25 turns, the interrupted one is left out and the newest twenty of the other 24 stay, p4
    // to p24 without p12. That makes 20 pairs and one system message, 41 in all.
    ASSERT_EQ(h.size(), 41u);
    EXPECT_EQ(h[0]["role"], "system");
    EXPECT_EQ(h[1], (Json{{"content", "p4"}, {"role", "user"}}));  // p12 is interrupted, so the window starts at p4
    EXPECT_EQ(h[2], (Json{{"content", "a4"}, {"role", "assistant"}}));
    EXPECT_EQ(h[40], (Json{{"content", "a24"}, {"role", "assistant"}}));
}

TEST_F(LocalStoreTest, TheBudgetEndsTheHistoryAndShortensSteeredAnswers) {
    turn("local_b0", std::nullopt, "old", std::string(60000, 'o'), "complete");
    // A multi-byte character where the cut would fall moves the cut forward.
    std::string steered = std::string(7005, 's') + "\xC3\xA9" + std::string(2993, 'e');
    turn("local_b1", std::string("local_b0"), "", steered, "steered");
    turn("local_b2", std::string("local_b0"), std::string(51000, 'p'), "", "complete");
    turn("local_b3", std::string("local_b0"), std::string(10000, 'q'), "", "complete");
    turn("local_b4", std::string("local_b0"), "now", "", "running");
    auto h = history("local_b0", std::string("Context\n\n"));
    // Newest first: b4 (3 bytes), b3 and b2 leave 2,997 bytes for the steered
    // answer of b1, which is cut to fit; b0 no longer fits.
    ASSERT_EQ(h.size(), 8u);
    EXPECT_EQ(h[1], (Json{{"content", ""}, {"role", "user"}}));
    // The answer is 10,000 bytes. From the 2,997 left, the ellipsis takes 3, so the tail of 2,994
    // would start at byte 7006, inside the two-byte character at 7005. The cut moves on to 7007
    // and leaves 2,993 bytes.
    EXPECT_EQ(h[2], (Json{{"content", "\xE2\x80\xA6" + std::string(2993, 'e')}, {"role", "assistant"}}));
    EXPECT_EQ(h[4], (Json{{"content", ""}, {"role", "assistant"}}));
    // The preface goes in front of the newest prompt and is not charged to the budget: its 9 bytes
    // would otherwise have shortened the steered answer further. The running turn has no assistant
    // message, so the list ends with the user.
    EXPECT_EQ(h[7], (Json{{"content", "Context\n\nnow"}, {"role", "user"}}));
}

TEST_F(LocalStoreTest, ListShowsTitlesOfEightyCharactersNewestFirst) {
    // An empty store is a success with an empty array.
    EXPECT_EQ(with_db([](Connection& db) { return *list_local_conversations(db); }), Json::array());
    std::string prompt;
    for (int i = 0; i < 100; ++i) prompt += "\xC3\xA9";  // 100 characters, 200 bytes
    turn("local_l1", std::nullopt, prompt, "x", "complete");
    turn("local_l2", std::nullopt, "second", "y", "complete");
    auto list = with_db([](Connection& db) { return *list_local_conversations(db); });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "local_l2");
    // Titles are cut by characters, not bytes: 80 characters of two bytes make 160. A cut at 80
    // bytes would have kept only 40 characters.
    EXPECT_EQ(list[1]["title"].get<std::string>().size(), 160u);
    EXPECT_EQ(list[1]["accountId"], "local");
}

TEST_F(LocalStoreTest, ARunningAnswerGrowsByPartsAndIsKeptWhenTheProgramStops) {
    turn("local_g1", std::nullopt, "Question", "", "running");
    with_db([&](Connection& db) {
        // Parts are joined in the order they were appended, and a load during the run already
        // shows the joined text.
        for (const char* part : {"Par", "tial ", "answer"}) ASSERT_TRUE(append_local_answer(db, "local_g1", part).ok());
        auto loaded = load_local_conversation(db, "local_g1");
        ASSERT_TRUE(loaded);
        EXPECT_EQ((*loaded)["messages"][1]["content"], "Partial answer");
        EXPECT_EQ((*loaded)["messages"][1]["status"], "running");

        // The program stopped here: the next start marks the turn interrupted
        // and keeps what had arrived.
        ASSERT_TRUE(utility::store::create_local_chat_tables(db).ok());
        // Follows the table creation, as at a program start. After both calls the status has
        // changed, but the text put together from the parts must be the same.
        ASSERT_TRUE(keep_answers_of_interrupted_turns(db).ok());
        loaded = load_local_conversation(db, "local_g1");
        EXPECT_EQ((*loaded)["messages"][1]["content"], "Partial answer");
        EXPECT_EQ((*loaded)["messages"][1]["status"], "interrupted");
        auto late = append_local_answer(db, "local_g1", "more");
        EXPECT_EQ(late ? "" : late.error().message, "This local turn is no longer active");
    });

    // A finished turn holds its whole answer in its row and no parts.
    turn("local_g2", std::string("local_g1"), "Again", "", "running");
    with_db([&](Connection& db) {
        ASSERT_TRUE(append_local_answer(db, "local_g2", "Whole").ok());
        ASSERT_TRUE(finish_local_turn(db, "local_g2", "Whole answer", "complete").ok());
        // Counts the whole table, so zero also means that the parts of the interrupted turn
        // local_g1 are gone, although its text was kept.
        auto parts = db.prepare("SELECT count(*) FROM local_chat_answer_parts");
        ASSERT_TRUE(parts && *parts->step());
        EXPECT_EQ(parts->integer(0), 0);
        // The finishing text replaces what was streamed: the part said "Whole", the stored message
        // says "Whole answer".
        EXPECT_EQ((*load_local_conversation(db, "local_g1"))["messages"][3]["content"], "Whole answer");
    });
}

}  // namespace
}  // namespace kova_desktop
