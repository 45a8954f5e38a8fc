// Clipboard history on a real store: saving with de-duplication, listing and
// searching, pruning, sweeping, deleting.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "utility/clipboard/history.hpp"
#include "utility/clock.hpp"
#include "utility/store/schema.hpp"
#include "png_fixture.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ClipboardHistory : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() / "clipboard";
        std::filesystem::create_directories(folder);
        auto opened = store::Connection::open(dir.path() / "utilities.sqlite");
        ASSERT_TRUE(opened.ok());
        db = std::move(opened).value();
        ASSERT_TRUE(store::migrate_store(db).ok());
    }

    void save_text(const std::string& text) {
        auto saved = save_clipboard_entry(db, folder, "text", bytes(text), text, std::nullopt, std::string("Editor"));
        ASSERT_TRUE(saved.ok()) << saved.error().message;
    }

    std::vector<ClipboardEntry> list(const std::string& query, const std::string& kind = "all",
                                     std::uint64_t limit = 100) {
        auto entries = list_clipboard_entries(db, query, kind, limit);
        EXPECT_TRUE(entries.ok()) << (entries.ok() ? "" : entries.error().message);
        return entries.ok() ? *entries : std::vector<ClipboardEntry>{};
    }

    void exec(const std::string& sql) { ASSERT_TRUE(db.execute(sql).ok()) << sql; }

    std::int64_t count() { return query_int(db, "SELECT count(*) FROM clipboard"); }

    TempDir dir;
    std::filesystem::path folder;
    store::Connection db;
};

TEST_F(ClipboardHistory, SavingTheSameContentAgainCountsIt) {
    save_text("hello world");
    exec("UPDATE clipboard SET last_copied_at=1");
    save_text("hello world");
    save_text("hello world ");
    auto entries = list("");
    ASSERT_EQ(entries.size(), 2u);
    if (*entries[0].text != "hello world") std::swap(entries[0], entries[1]);
    EXPECT_EQ(entries[0].text, "hello world");
    EXPECT_EQ(entries[0].copy_count, 2);
    EXPECT_GT(entries[0].last_copied_at, 1);
    EXPECT_EQ(entries[0].id.substr(0, 5), "text_");
    EXPECT_EQ(entries[0].id.size(), 5u + 64u);
    EXPECT_EQ(entries[1].text, "hello world ");
    EXPECT_EQ(entries[1].copy_count, 1);
}

TEST_F(ClipboardHistory, KindIsPartOfTheIdentity) {
    const std::string content = "same bytes";
    ASSERT_TRUE(save_clipboard_entry(db, folder, "text", bytes(content), content, std::nullopt, std::nullopt).ok());
    ASSERT_TRUE(save_clipboard_entry(db, folder, "image", bytes(content), std::nullopt, std::nullopt, std::nullopt).ok());
    EXPECT_EQ(count(), 2);
    // Not an image the decoder knows: stored without a thumbnail.
    auto images = list("", "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(*images[0].image_path));
    EXPECT_FALSE(images[0].thumbnail_path.has_value());
}

TEST_F(ClipboardHistory, SkipsEmptyOversizedAndSecretContent) {
    const std::string exact(20 * 1024 * 1024, 'a');
    const std::string over(20 * 1024 * 1024 + 1, 'b');
    for (const auto* text : {&exact, &over}) {
        ASSERT_TRUE(save_clipboard_entry(db, folder, "text", bytes(*text), *text, std::nullopt, std::nullopt).ok());
    }
    ASSERT_TRUE(save_clipboard_entry(db, folder, "text", bytes(""), std::string(), std::nullopt, std::nullopt).ok());
    save_text("my key ghp_abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(query_int(db, "SELECT byte_size FROM clipboard"), 20 * 1024 * 1024);
}

TEST_F(ClipboardHistory, ImageEntriesGetAFileAndAThumbnail) {
    std::vector<std::uint8_t> content = testing::black_png(300, 150);

    ASSERT_TRUE(save_clipboard_entry(db, folder, "image", content, std::nullopt, ImageSize{300, 150}, std::nullopt).ok());
    auto entries = list("", "image");
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ(*e.image_path, (folder / (e.id + ".png")).string());
    ASSERT_TRUE(e.thumbnail_path.has_value());
    EXPECT_EQ(*e.thumbnail_path, (folder / (e.id + ".thumb.png")).string());
    auto thumb = testing::png_size(*e.thumbnail_path);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->first, 80u);
    EXPECT_EQ(thumb->second, 40u);
    EXPECT_EQ(e.width, 300u);
    EXPECT_EQ(read_text(*e.image_path).size(), content.size());

    ASSERT_TRUE(delete_clipboard_entry(db, e.id).ok());
    EXPECT_FALSE(std::filesystem::exists(*e.image_path));
    EXPECT_FALSE(std::filesystem::exists(*e.thumbnail_path));
}

TEST_F(ClipboardHistory, ATornFileLeftWithoutARowIsWrittenAgainInFull) {
    // A crash after an earlier write but before its row: the same picture's
    // file is there, cut short, and no row names it.
    const std::string content = "\x89PNG\r\n\x1a\n the whole picture";
    ASSERT_TRUE(save_clipboard_entry(db, folder, "image", bytes(content), std::nullopt, std::nullopt, std::nullopt).ok());
    const auto entry = list("", "image").at(0);
    exec("DELETE FROM clipboard");
    write_text(*entry.image_path, "\x89PNG");

    ASSERT_TRUE(save_clipboard_entry(db, folder, "image", bytes(content), std::nullopt, std::nullopt, std::nullopt).ok());
    auto again = list("", "image");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].image_path, entry.image_path);
    EXPECT_EQ(read_text(*again[0].image_path), content);
    for (const auto& file : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(file.path().filename().string().rfind(".tmp", 0), std::string::npos) << file.path();
}

TEST_F(ClipboardHistory, FilterChecks) {
    EXPECT_EQ(list_clipboard_entries(db, "", "Text", 5).error().message, "Invalid clipboard filter");
    EXPECT_EQ(list_clipboard_entries(db, std::string(513, 'a'), "all", 5).error().message, "Invalid clipboard filter");
    EXPECT_TRUE(list_clipboard_entries(db, std::string(512, 'a'), "all", 5).ok());
    for (int i = 0; i < 120; ++i) save_text("entry " + std::to_string(i));
    EXPECT_EQ(list("", "all", 0).size(), 1u);
    EXPECT_EQ(list("", "all", 500).size(), 100u);
    EXPECT_EQ(list("", "image").size(), 0u);
}

TEST_F(ClipboardHistory, SearchShortAndLongQueries) {
    save_text("Alpha Beta");
    save_text("gamma XY delta");
    save_text("say \"hi\" there");
    save_text("\xC3\xA9t\xC3\xA9 summer");  // été
    struct Case {
        std::string query;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a", {"say \"hi\" there", "gamma XY delta", "Alpha Beta"}},
        {"xy", {"gamma XY delta"}},
        {"Y", {"gamma XY delta", "say \"hi\" there"}},
        {"HA", {"Alpha Beta"}},
        {"pha", {"Alpha Beta"}},
        {"BETA", {"Alpha Beta"}},
        {"\"hi\"", {"say \"hi\" there"}},
        {"y \"h", {"say \"hi\" there"}},
        {"OR", {}},
        {"a OR b", {}},
        {"\xC3\xA9t", {"\xC3\xA9t\xC3\xA9 summer"}},  // two characters, four bytes: scan path
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& e : list(c.query)) found.push_back(*e.text);
        // Every row has the same second; compare as sets.
        std::sort(found.begin(), found.end());
        auto expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.query;
    }
}

TEST_F(ClipboardHistory, PinnedFirstThenNewest) {
    save_text("one");
    save_text("two");
    save_text("three");
    exec("UPDATE clipboard SET last_copied_at=CASE text WHEN 'one' THEN 10 WHEN 'two' THEN 20 ELSE 30 END");
    exec("UPDATE clipboard SET pinned=1 WHERE text='one'");
    auto entries = list("");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(*entries[0].text, "one");
    EXPECT_EQ(*entries[1].text, "three");
    // The widget shows pinned entries by time, not first.
    auto widget = list_clipboard_widget_items(db);
    ASSERT_TRUE(widget.ok());
    ASSERT_EQ(widget->size(), 3u);
    EXPECT_EQ((*widget)[2].id, entries[0].id);
    EXPECT_TRUE((*widget)[2].pinned);
}

TEST_F(ClipboardHistory, LongTextsListAsCutPreviews) {
    // 8,191 ASCII bytes, then a three-byte character across the cut.
    std::string text = std::string(8191, 'a') + "\xE2\x82\xAC" + std::string(1806, 'b');
    save_text(text);
    auto entries = list("");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text->size(), 8191u);
    EXPECT_TRUE(entries[0].preview_truncated);
    auto whole = get_clipboard_entry(db, entries[0].id);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->text->size(), 10000u);
    EXPECT_FALSE(whole->preview_truncated);

    save_text(std::string(8192, 'c'));
    auto exact = list("ccc");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].text->size(), 8192u);
    EXPECT_FALSE(exact[0].preview_truncated);
}

TEST_F(ClipboardHistory, PruneByAgeKeepsPinned) {
    save_text("old pinned");
    save_text("old");
    save_text("fresh");
    const std::int64_t forty_days = 40LL * 86'400'000;
    exec("UPDATE clipboard SET last_copied_at=" + std::to_string(now_ms() - forty_days) + " WHERE text LIKE 'old%'");
    exec("UPDATE clipboard SET pinned=1 WHERE text='old pinned'");
    ASSERT_TRUE(prune_clipboard(db, now_ms()).ok());
    std::vector<std::string> left;
    for (const auto& e : list("")) left.push_back(*e.text);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fresh", "old pinned"}));
}

TEST_F(ClipboardHistory, PruneBySizeDropsLeastRecentlyCopied) {
    for (const char* t : {"a1", "a2", "a3", "a4"}) save_text(t);
    // Sizes as if the texts were large; a1 is the oldest.
    exec("UPDATE clipboard SET byte_size=800000000, last_copied_at=CAST(substr(text,2) AS INTEGER)+" +
         std::to_string(now_ms()));
    ASSERT_TRUE(prune_clipboard(db, now_ms()).ok());
    std::vector<std::string> left;
    for (const auto& e : list("")) left.push_back(*e.text);
    EXPECT_EQ(left, (std::vector<std::string>{"a4", "a3"}));

    // Pinned rows alone above the limit: every unpinned row goes, then it stops.
    exec("UPDATE clipboard SET pinned=1, byte_size=3000000000");
    save_text("b1");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM clipboard WHERE pinned=0"), 0);
}

TEST_F(ClipboardHistory, SweepRemovesOrphanImagesOnly) {
    const std::string png = "not really a png";
    ASSERT_TRUE(save_clipboard_entry(db, folder, "image", bytes(png), std::nullopt, std::nullopt, std::nullopt).ok());
    auto kept = list("", "image").at(0);
    write_text(folder / (kept.id + ".thumb.png"), "t");
    write_text(folder / "image_orphan.png", "x");
    write_text(folder / "image_orphan.thumb.png", "x");
    write_text(folder / "notes.txt", "x");
    ASSERT_TRUE(sweep_clipboard_images(db, folder).ok());
    EXPECT_TRUE(std::filesystem::exists(*kept.image_path));
    EXPECT_TRUE(std::filesystem::exists(folder / (kept.id + ".thumb.png")));
    EXPECT_FALSE(std::filesystem::exists(folder / "image_orphan.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "image_orphan.thumb.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}

TEST_F(ClipboardHistory, DeleteKeepsTheSearchIndexInStep) {
    save_text("needle in a haystack");
    auto id = list("needle").at(0).id;
    EXPECT_EQ(delete_clipboard_entry(db, "text_missing").error().message, "Clipboard entry unavailable");
    ASSERT_TRUE(delete_clipboard_entry(db, id).ok());
    EXPECT_EQ(list("needle").size(), 0u);
    EXPECT_EQ(query_text(db, "SELECT count(*) FROM clipboard_search WHERE clipboard_search MATCH '\"eed\"'"), "0");
    EXPECT_EQ(get_clipboard_entry(db, id).error().message, "Clipboard entry unavailable");
}

}  // namespace
}  // namespace kova_desktop::utility

namespace kova_desktop::utility {
namespace {

// Searches with few and with many matches take different routes; both must
// list exactly what a plain scan in list order finds.
TEST_F(ClipboardHistory, ManyAndFewMatchesListInTheSameOrder) {
    auto tx = store::Transaction::begin(db, store::Transaction::Mode::immediate);
    auto insert = db.prepare(
        "INSERT INTO clipboard(id,kind,text,byte_size,created_at,last_copied_at,pinned) VALUES(?1,?2,?3,1,1,?4,?5)");
    const std::int64_t now = now_ms();
    for (int i = 0; i < 4000; ++i) {
        std::string text = (i % 2 == 0 ? "frequent word " : "other ") + std::to_string(i) +
                           (i % 400 == 7 ? " rarely seen" : "") + std::string(static_cast<std::size_t>(i % 5) * 3000, 'x');
        insert->reset();
        insert->bind(1, "e" + std::to_string(i)).bind(2, i % 3 == 0 ? "image" : "text").bind(3, text);
        insert->bind(4, now - static_cast<std::int64_t>((i * 7919) % 4000)).bind(5, i % 97 == 0 ? 1 : 0);
        ASSERT_TRUE(insert->run().ok());
    }
    ASSERT_TRUE(tx->commit().ok());

    for (const char* query : {"frequent", "rarely seen", "FREQUENT WORD 1"}) {
        for (const char* kind : {"all", "text"}) {
            auto scan = db.prepare(
                "SELECT id FROM clipboard WHERE (?1='all' OR kind=?1) AND instr(lower(text),lower(?2))>0 "
                "ORDER BY pinned DESC,last_copied_at DESC LIMIT 100");
            scan->bind(1, kind).bind(2, query);
            std::vector<std::string> expected;
            while (*scan->step()) expected.push_back(scan->text(0));
            std::vector<std::string> found;
            for (const auto& e : list(query, kind)) found.push_back(e.id);
            EXPECT_EQ(found, expected) << query << " / " << kind;
            EXPECT_FALSE(found.empty());
        }
    }
}

}  // namespace
}  // namespace kova_desktop::utility

namespace kova_desktop::utility {
namespace {

// The list answer is written as text directly; it must say exactly what the
// entry's document printed would, for every member and every kind of text.
TEST(ClipboardAnswerText, MatchesThePrintedDocumentOfEachEntry) {
    ClipboardEntry plain{"text_1", "text", std::string("plain words"), std::nullopt, std::nullopt, std::nullopt,
                         11, std::string("Editor"), 1, 2, 3, true, false, std::nullopt};
    ClipboardEntry escapes = plain;
    escapes.id = "text_2";
    escapes.text = std::string("quote \" backslash \\ slash / tab\t nl\n cr\r bell\x07 del\x7f \x1f \b\f");
    escapes.source = std::nullopt;
    ClipboardEntry unicode = plain;
    unicode.id = "text_3";
    unicode.text = "caf\u00e9 \u2026 \U0001F600 \u4e2d\u6587";
    unicode.preview_truncated = true;
    ClipboardEntry image{"image_4", "image", std::nullopt, std::string("/data/clip/image_4.png"), 640u, 480u,
                         9000, std::nullopt, -5, 0, 0, false, false, std::string("/data/clip/image_4.thumb.png")};
    const std::vector<ClipboardEntry> entries = {plain, escapes, unicode, image};

    nlohmann::ordered_json printed = nlohmann::ordered_json::array();
    for (const auto& entry : entries) printed.push_back(clipboard_entry_to_json(entry));
    EXPECT_EQ(clipboard_entries_json_text(entries), printed.dump());
    EXPECT_EQ(clipboard_entries_json_text({}), "[]");

    // Invalid UTF-8 (a stray continuation byte, a cut sequence, an overlong
    // form, a surrogate) becomes U+FFFD; the text stays valid JSON.
    ClipboardEntry broken = plain;
    broken.text = std::string("a\x80" "b\xE2\x82" "c\xC0\xAF" "d\xED\xA0\x80" "e");
    auto parsed = nlohmann::json::parse(clipboard_entries_json_text({broken}));
    const std::string text = parsed[0]["text"];
    EXPECT_EQ(text.front(), 'a');
    EXPECT_EQ(text.back(), 'e');
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
    for (char kept : {'b', 'c', 'd'}) EXPECT_NE(text.find(kept), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::utility
