/*
 * Checks snippet names and runs the SQL behind the snippet commands. A snippet shares the id of
 * the clipboard entry it came from, which is how a second save finds the first one's row. Names go
 * through checked_snippet_name before they are stored, and ids and names reach the SQL as bound
 * values, so quotes in them need no care.
 */
#include "utility/snippets/snippets.hpp"

#include <sqlite3.h>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::snippets {
namespace {

constexpr std::size_t kMaxNameCharacters = 80;

// C0 controls, DEL and the C1 controls (U+0080..U+009F are C2 80..C2 9F).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // In valid UTF-8 the byte C2 occurs only as the first of two, so U+0085 (C2 85) is caught
        // and U+00A9 (C2 A9) passes.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

Result<std::string> checked_snippet_name(std::string_view raw) {
    static const std::string sentence = "Give the snippet a name of 1–80 characters on one line.";
    if (!text::valid_utf8(raw)) return Error(sentence);
    // Trimming comes before counting: 80 letters with a space at each end are 82 characters raw
    // and still pass, while spaces alone leave 0 and fail.
    std::string_view name = text::trim_white_space(raw);
    std::size_t count = text::scalar_count(name);
    if (count < 1 || count > kMaxNameCharacters || has_control_character(name)) return Error(sentence);
    return std::string(name);
}

Result<std::vector<SnippetItem>> list_snippets(store::Connection& db) {
    auto st = db.prepare("SELECT id,name FROM snippets ORDER BY name COLLATE NOCASE,id");
    if (!st) return std::move(st).error();
    std::vector<SnippetItem> items;
    while (true) {
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        items.push_back({st->text(0), st->text(1)});
    }
    return items;
}

Status save_snippet(store::Connection& db, std::string_view clipboard_id, std::string_view raw_name) {
    auto name = checked_snippet_name(raw_name);
    if (!name) return std::move(name).error();
    // Text and check are one statement, so a snippet is made only from an entry that exists and
    // has text. On a known id only the name changes.
    auto st = db.prepare(
        "INSERT INTO snippets(id,name,text) SELECT id,?2,text FROM clipboard WHERE id=?1 AND kind='text' AND text IS "
        "NOT NULL ON CONFLICT(id) DO UPDATE SET name=excluded.name");
    if (!st) return std::move(st).error();
    st->bind_all(clipboard_id, *name);
    Status ran = st->run();
    if (!ran) {
        if ((sqlite3_extended_errcode(db.handle()) & 0xFF) == SQLITE_CONSTRAINT)
            return Error("A different snippet already uses that name.");
        return ran;
    }
    // The SELECT found no usable entry, so nothing was inserted or renamed; SQLite itself does not
    // treat that as an error.
    if (db.changes() == 0) return Error("The clipboard text is no longer available.");
    return {};
}

Status delete_snippet(store::Connection& db, std::string_view id) {
    auto st = db.prepare("DELETE FROM snippets WHERE id=?1");
    if (!st) return std::move(st).error();
    st->bind(1, id);
    return st->run();
}

Result<std::string> snippet_text(store::Connection& db, std::string_view id) {
    auto st = db.prepare("SELECT text FROM snippets WHERE id=?1");
    if (!st) return std::move(st).error();
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::move(row).error();
    if (!*row) return Error("Snippet no longer exists.");
    return st->text(0);
}

}  // namespace kova_desktop::utility::snippets
