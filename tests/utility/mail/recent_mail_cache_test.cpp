// The sealed summary in a real store file: read back only with the session
// that sealed it, only while fresh, and only unchanged; every other row is
// removed on reading.

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "utility/mail/recent_mail_cache.hpp"
#include "utility/store/schema.hpp"

namespace kova_desktop::utility::mail {
namespace {

// Seals a sample mail summary into a store file in a temporary directory, then opens it with a
// chosen cookie and clock value. Sealing, opening and clearing go through the cache functions,
// while the fixture reads and writes the same row by plain SQL to show or damage the stored bytes.
// The time is passed in as an argument, so the age limit is tested to the millisecond without
// waiting. gtest builds a new fixture for every test, so no row carries over.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'760'000'000'000;
const std::string kCookie = "__Host-kova_session=first";

// Mailbox a is owned and has message m1, mailbox b is not owned and has m2, so a filter by
// ownership shows in both lists.
Snapshot summary(std::int64_t checked_at = kNow) {
    auto value = nlohmann::json::parse(R"({
      "mailboxes": [{"id": "a", "email": "ann@example.com", "owned": true},
                    {"id": "b", "email": "team@example.com", "owned": false}],
      "messages": [{"id": "m1", "accountId": "a", "threadId": "t1", "from": "Bo", "subject": "Hi",
                    "snippet": "Lunch?", "receivedAt": 1759990000000},
                   {"id": "m2", "accountId": "b", "threadId": "t2", "from": "Cy", "subject": "Team",
                    "snippet": "Stand-up", "receivedAt": 1759990001000}],
      "mailboxSettings": {"workspaceId": "w1", "reconnect": []}
    })");
    value["checkedAt"] = checked_at;
    // The result is dereferenced unchecked, so the JSON above must stay a form that read_snapshot
    // accepts.
    return *read_snapshot(value);
}

class SealedMail : public ::testing::Test {
public:
    SealedMail() {
        auto opened = store::Connection::open(dir_.path() / "utilities.sqlite");
        EXPECT_TRUE(opened.ok());
        db_ = std::move(*opened);
        EXPECT_TRUE(store::create_recent_mail_table(db_).ok());
    }

    // Reads slot 1 past the cache, so looking at the row cannot remove it as opening may.
    std::optional<std::vector<std::uint8_t>> stored() {
        auto st = db_.prepare("SELECT sealed FROM private_recent_mail WHERE slot=1");
        if (!st || !*st->step()) return std::nullopt;
        return st->blob(0);
    }
    // Replaces the row in slot 1 with any bytes, even ones that sealing would never produce.
    void store_raw(const std::vector<std::uint8_t>& bytes) {
        auto st = db_.prepare("INSERT OR REPLACE INTO private_recent_mail(slot,sealed) VALUES(1,?1)");
        st->bind_blob(1, bytes);
        ASSERT_TRUE(st->run().ok());
    }
    // An unusable row is not an error: the read must succeed, and nullopt stands for no summary.
    std::optional<Snapshot> open(const std::string& cookie, std::int64_t now) {
        auto read = open_recent_mail(db_, cookie, now);
        EXPECT_TRUE(read.ok());
        return read ? *read : std::nullopt;
    }

    testing::TempDir dir_;
    store::Connection db_;
};

TEST_F(SealedMail, KeepsOnlyOwnedMailboxesAndTheirMessages) {
    const Snapshot full = summary();
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, full).ok());
    auto back = open(kCookie, kNow);
    ASSERT_TRUE(back);
    // Comparing the text also fixes the key order and shows that mailboxSettings is left out.
    // Message m2 goes because its accountId is b.
    EXPECT_EQ(back->dump(),
              R"({"mailboxes":[{"id":"a","email":"ann@example.com","owned":true}],)"
              R"("messages":[{"id":"m1","accountId":"a","threadId":"t1","from":"Bo","subject":"Hi",)"
              R"("snippet":"Lunch?","receivedAt":1759990000000}],"checkedAt":1760000000000})");
    // The caller's summary is left whole.
    EXPECT_EQ(full.at("mailboxes").size(), 2u);
    EXPECT_TRUE(full.contains("mailboxSettings"));
    // Nothing of the summary is readable on disk.
    auto raw = stored();
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(raw->begin(), raw->end()).find("Lunch"), std::string::npos);
}

TEST_F(SealedMail, SummaryWithoutOwnedMailboxRemovesTheRow) {
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, summary()).ok());
    Snapshot foreign = summary();
    // Mailbox a was the one owned entry, so now none is left. The earlier seal provides the row
    // that must disappear.
    foreign["mailboxes"][0]["owned"] = false;
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, foreign).ok());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(open(kCookie, kNow));
}

TEST_F(SealedMail, TwoSealsOfOneSummaryDiffer) {
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, summary()).ok());
    auto first = stored();
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, summary()).ok());
    // Cookie and summary are equal both times, so the difference has to come from the sealing
    // itself.
    EXPECT_NE(first, stored());
}

// Rows that must not be read: each is removed and the cache reads as empty.
TEST_F(SealedMail, UnusableRowsAreRemoved) {
    struct Case {
        const char* name;
        std::function<void(SealedMail&)> arrange;
        std::string cookie;
        std::int64_t now;
    };
    auto seal_at = [](std::int64_t checked_at) {
        return [checked_at](SealedMail& t) { ASSERT_TRUE(seal_recent_mail(t.db_, kCookie, summary(checked_at)).ok()); };
    };
    auto flip = [](std::size_t from_end) {
        return [from_end](SealedMail& t) {
            ASSERT_TRUE(seal_recent_mail(t.db_, kCookie, summary()).ok());
            auto bytes = *t.stored();
            // Counts from the end: 1 is the last byte, 20 the twentieth from last, and 0 would lie
            // outside the vector. The XOR changes one bit.
            bytes[bytes.size() - from_end] ^= 0x01;
            t.store_raw(bytes);
        };
    };
    const Case cases[] = {
        {"another session", seal_at(kNow), "__Host-kova_session=second", kNow},
        {"a flipped ciphertext byte", flip(20), kCookie, kNow},
        {"a flipped tag byte", flip(1), kCookie, kNow},
        {"a flipped nonce byte", [](SealedMail& t) {
             ASSERT_TRUE(seal_recent_mail(t.db_, kCookie, summary()).ok());
             auto bytes = *t.stored();
             bytes[0] ^= 0x80;
             t.store_raw(bytes);
         }, kCookie, kNow},
        {"exactly one day old", seal_at(kNow - kDay), kCookie, kNow},
        {"checked in the future", seal_at(kNow + 1), kCookie, kNow},
        {"27 bytes", [](SealedMail& t) { t.store_raw(std::vector<std::uint8_t>(27, 7)); }, kCookie, kNow},
        {"28 bytes", [](SealedMail& t) { t.store_raw(std::vector<std::uint8_t>(28, 7)); }, kCookie, kNow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clear_recent_mail(db_).ok());
        c.arrange(*this);
        // Proves that a row was there before opening, so its absence afterwards is the work of the
        // read.
        ASSERT_TRUE(stored());
        EXPECT_FALSE(open(c.cookie, c.now));
        EXPECT_FALSE(stored());
    }
}

TEST_F(SealedMail, OneMillisecondYoungerThanADayIsRead) {
    // The age is 86,399,999 ms; at 86,400,000 the row is refused in the test above.
    ASSERT_TRUE(seal_recent_mail(db_, kCookie, summary(kNow - kDay + 1)).ok());
    EXPECT_TRUE(open(kCookie, kNow));
    EXPECT_TRUE(stored());
}

TEST_F(SealedMail, NoRowReadsAsNone) { EXPECT_FALSE(open(kCookie, kNow)); }

TEST_F(SealedMail, KeyDependsOnTheSessionOnly) {
    // A key that varied between calls could not open a row sealed earlier.
    EXPECT_EQ(recent_mail_key("a"), recent_mail_key("a"));
    EXPECT_NE(recent_mail_key("a"), recent_mail_key("b"));
}

}  // namespace
}  // namespace kova_desktop::utility::mail
