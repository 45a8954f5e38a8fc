// A running answer written to the store in batches: the deltas of one
// interval share one commit, a quiet stream still gets its batch written,
// and a program killed between two commits keeps every batch it wrote,
// which the next start joins into the interrupted turn.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "runtime/runtime.hpp"
#include "support/temp_dir.hpp"
#include "utility/local_chat/store/answer_batch.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/store/schema.hpp"

namespace kova_desktop {
namespace {

using namespace utility::local_chat;
using utility::store::Connection;

Connection open_store(const std::filesystem::path& file) {
    auto db = Connection::open(file);
    EXPECT_TRUE(db) << db.error().message;
    EXPECT_TRUE(utility::store::migrate_store(*db).ok());
    EXPECT_TRUE(utility::store::create_local_chat_tables(*db).ok());
    EXPECT_TRUE(keep_answers_of_interrupted_turns(*db).ok());
    return std::move(db).value();
}

std::int64_t stored_parts(Connection& db) {
    auto parts = db.prepare("SELECT count(*) FROM local_chat_answer_parts");
    return parts && *parts->step() ? parts->integer(0) : -1;
}

// Writes each batch into `db` and counts the commits.
struct Writes {
    explicit Writes(Connection& into) : db(into) {}
    Connection& db;
    std::mutex mutex;
    int commits = 0;
    AnswerBatch::Write to(const std::string& request_id) {
        return [this, request_id](std::string_view text) -> Status {
            std::lock_guard lock(mutex);
            ++commits;
            return append_local_answer(db, request_id, text);
        };
    }
    // The connection is shared with the timer's writes.
    std::int64_t parts() {
        std::lock_guard lock(mutex);
        return stored_parts(db);
    }
};

TEST(AnswerBatch, DeltasOfOneIntervalShareACommitAndAQuietStreamIsWrittenByTheTimer) {
    testing::TempDir dir;
    Connection db = open_store(dir.path() / "utilities.sqlite");
    ASSERT_TRUE(insert_local_turn(db, std::nullopt, "local_b1", "Question", "m"));
    runtime::Runtime runtime;
    Writes writes(db);
    {
        auto batch = AnswerBatch::create(runtime, writes.to("local_b1"), std::chrono::hours(1));
        for (const char* delta : {"One ", "batch ", "of ", "five ", "deltas"}) ASSERT_TRUE(batch->add(delta).ok());
        EXPECT_EQ(writes.commits, 0);
        ASSERT_TRUE(batch->flush().ok());
        ASSERT_TRUE(batch->flush().ok());  // nothing waits: no empty commit
    }
    EXPECT_EQ(writes.commits, 1);
    EXPECT_EQ(writes.parts(), 1);

    // The stream falls quiet before the interval ends: the timer writes.
    auto quiet = AnswerBatch::create(runtime, writes.to("local_b1"), std::chrono::milliseconds(20));
    ASSERT_TRUE(quiet->add(" and more").ok());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writes.parts() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(writes.parts(), 2);
    std::lock_guard lock(writes.mutex);
    auto loaded = load_local_conversation(db, "local_b1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["messages"][1]["content"], "One batch of five deltas and more");

    // A write that fails is reported to the next delta, and then to every one.
    ASSERT_TRUE(finish_local_turn(db, "local_b1", "One batch of five deltas and more", "complete").ok());
    auto late = AnswerBatch::create(runtime, [&](std::string_view text) { return append_local_answer(db, "local_b1", text); },
                                    std::chrono::milliseconds(0));
    auto refused = late->add("after the end");
    EXPECT_EQ(refused ? "" : refused.error().message, "This local turn is no longer active");
    refused = late->add("again");
    EXPECT_EQ(refused ? "" : refused.error().message, "This local turn is no longer active");
    runtime.shut_down();
}

// The child writes one batch, leaves the next waiting and is killed.
TEST(AnswerBatch, AProgramKilledBetweenCommitsKeepsItsBatchesAsTheInterruptedAnswer) {
    testing::TempDir dir;
    const auto file = dir.path() / "utilities.sqlite";
    {
        Connection db = open_store(file);
        ASSERT_TRUE(insert_local_turn(db, std::nullopt, "local_k1", "Question", "m"));
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto db = Connection::open(file);
        if (!db) ::_exit(2);
        runtime::Runtime runtime;
        Writes writes(*db);
        auto batch = AnswerBatch::create(runtime, writes.to("local_k1"), std::chrono::hours(1));
        bool ok = batch->add("Written ").ok() && batch->add("before the kill").ok() && batch->flush().ok() &&
                  batch->add(" (still waiting)").ok();
        const char state = ok ? '1' : '0';
        if (::write(ready[1], &state, 1) != 1) ::_exit(3);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(state, '1');

    // The next start.
    Connection db = open_store(file);
    auto loaded = load_local_conversation(db, "local_k1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["messages"][1]["content"], "Written before the kill");
    EXPECT_EQ((*loaded)["messages"][1]["status"], "interrupted");
    EXPECT_EQ(stored_parts(db), 0);
}

}  // namespace
}  // namespace kova_desktop
