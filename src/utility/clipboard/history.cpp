#include "utility/clipboard/history.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/durable_file.hpp"
#include "json/json_text.hpp"
#include "main/app.hpp"
#include "utility/clipboard/privacy.hpp"
#include "utility/clipboard/thumbnail.hpp"
#include "utility/clock.hpp"
#include "utility/text/sha256_hex.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

constexpr const char* kUnavailable = "Clipboard entry unavailable";

// Path text with bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path) {
    const std::string& raw = path.native();
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto b = static_cast<unsigned char>(raw[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= raw.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(raw, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

// The image goes to the disk in full before its row is committed. Its name
// comes from its bytes, and the caller found no row for it, so a file already
// there is one a crash left without a row: it is replaced by a fresh write.
Status write_image_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto written = write_file_durably(file, data, ExistingFile::keep);
        if (!written) return std::move(written).error();
        if (*written == DurableWrite::written) return {};
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return Error(std::strerror(EEXIST));
}

void remove_quietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
std::size_t utf8_cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    // Step back over continuation bytes to the lead byte of the character
    // that straddles the cut, and cut before it.
    std::size_t lead = cut;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    return lead < cut && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? lead : cut;
}

std::optional<std::uint32_t> optional_u32(const store::Statement& st, int column) {
    if (column < 0 || st.is_null(column)) return std::nullopt;
    return static_cast<std::uint32_t>(st.integer(column));
}

Result<ClipboardEntry> entry_from_row(const store::Statement& st) {
    auto col = [&](std::string_view name) { return st.column_index(name); };
    int id = col("id"), kind = col("kind"), image = col("image_path"), width = col("width"), height = col("height"),
        size = col("byte_size"), source = col("source"), created = col("created_at"), copied = col("last_copied_at"),
        count = col("copy_count"), pinned = col("pinned");
    for (int c : {id, kind, image, width, height, size, source, created, copied, count, pinned})
        if (c < 0) return Error(kUnavailable);
    if (st.column_type(pinned) != 1 /* SQLITE_INTEGER */) return Error(kUnavailable);
    ClipboardEntry e;
    e.id = st.text(id);
    e.kind = st.text(kind);
    e.image_path = st.optional_text(image);
    e.width = optional_u32(st, width);
    e.height = optional_u32(st, height);
    e.byte_size = st.integer(size);
    e.source = st.optional_text(source);
    e.created_at = st.integer(created);
    e.last_copied_at = st.integer(copied);
    e.copy_count = st.integer(count);
    e.pinned = st.integer(pinned) != 0;
    return e;
}

Result<std::vector<std::string>> collect_ids(store::Connection& db, std::string_view sql, std::int64_t bound) {
    auto st = db.prepare(sql);
    if (!st) return std::move(st).error();
    if (sql.find("?1") != std::string_view::npos) st->bind(1, bound);
    std::vector<std::string> ids;
    while (true) {
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        ids.push_back(st->text(0));
    }
    return ids;
}

std::string fts_phrase(std::string_view query) {
    std::string out = "\"";
    for (char c : query) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Few matches are ordered by reading their rows; with many, walking the
// covering index in list order reaches the limit sooner.
constexpr std::size_t kFewMatches = 1500;

std::string json_array(const std::vector<std::int64_t>& rowids) {
    std::string out = "[";
    for (std::size_t i = 0; i < rowids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(rowids[i]);
    }
    return out + "]";
}

// The rowids of the entries a search lists, in list order.
// Ordering needs `pinned` and `last_copied_at`, which lie behind the text
// and so, for long texts, in overflow pages; the index clipboard_order holds
// both (and the kind) without the text.
Result<std::vector<std::int64_t>> search_rowids(store::Connection& db, const std::string& phrase, std::string_view kind,
                                  std::int64_t limit) {
    auto match = db.prepare("SELECT rowid FROM clipboard_search WHERE clipboard_search MATCH ?1");
    if (!match) return std::move(match).error();
    match->bind(1, phrase);
    std::vector<std::int64_t> matches;
    while (true) {
        auto row = match->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        matches.push_back(match->integer(0));
    }

    std::vector<std::int64_t> chosen;
    if (matches.size() <= kFewMatches) {
        auto order = db.prepare(
            "SELECT rowid FROM clipboard WHERE rowid IN (SELECT value FROM json_each(?1)) AND (?2='all' OR kind=?2) "
            "ORDER BY pinned DESC,last_copied_at DESC LIMIT ?3");
        if (!order) return std::move(order).error();
        order->bind(1, json_array(matches)).bind(2, kind).bind(3, limit);
        while (true) {
            auto row = order->step();
            if (!row) return std::move(row).error();
            if (!*row) break;
            chosen.push_back(order->integer(0));
        }
    } else {
        // The index answers in ascending rowid order; sort only if it did not.
        if (!std::is_sorted(matches.begin(), matches.end())) std::sort(matches.begin(), matches.end());
        auto walk = db.prepare(
            "SELECT rowid,kind FROM clipboard INDEXED BY clipboard_order ORDER BY pinned DESC,last_copied_at DESC");
        if (!walk) return std::move(walk).error();
        while (static_cast<std::int64_t>(chosen.size()) < limit) {
            auto row = walk->step();
            if (!row) return std::move(row).error();
            if (!*row) break;
            std::int64_t rowid = walk->integer(0);
            if (!std::binary_search(matches.begin(), matches.end(), rowid)) continue;
            if (kind != "all" && walk->text(1) != kind) continue;
            chosen.push_back(rowid);
        }
    }
    return chosen;
}

}  // namespace

std::string thumbnail_path_for(std::string_view image_path) {
    std::filesystem::path p{std::string(image_path)};
    p.replace_extension("thumb.png");
    return p.string();
}

Status save_clipboard_entry(store::Connection& db, const std::filesystem::path& folder, std::string_view kind,
                            std::span<const std::uint8_t> content, const std::optional<std::string>& text,
                            std::optional<ImageSize> size, const std::optional<std::string>& source) {
    if (content.empty() || static_cast<std::int64_t>(content.size()) > kClipboardMaxContentBytes) return {};
    if (text && looks_like_secret(*text)) return {};

    const std::string id = std::string(kind) + "_" + sha256_hex(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));

    auto exists = db.prepare("SELECT EXISTS(SELECT 1 FROM clipboard WHERE id=?1)");
    if (!exists) return std::move(exists).error();
    exists->bind(1, id);
    auto row = exists->step();
    if (!row) return std::move(row).error();
    bool present = *row && exists->integer(0) != 0;
    exists->reset();

    if (present) {
        auto update = db.prepare("UPDATE clipboard SET last_copied_at=?2,copy_count=copy_count+1 WHERE id=?1");
        if (!update) return std::move(update).error();
        update->bind(1, id).bind(2, now_ms());
        KOVA_TRY(update->run());
        return prune_clipboard(db, now_ms());
    }

    const std::int64_t now = now_ms();
    std::optional<std::filesystem::path> image_file;
    std::optional<std::string> image_path;
    if (kind == "image") {
        image_file = folder / (id + ".png");
        KOVA_TRY(write_image_file(*image_file, content));
        (void)write_clipboard_thumbnail(content, folder / (id + ".thumb.png"));
        image_path = path_text(*image_file);
    }

    auto insert = db.prepare(
        "INSERT INTO clipboard(id,kind,text,image_path,width,height,byte_size,source,created_at,last_copied_at) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?9)");
    Status inserted = insert ? Status{} : Status(std::move(insert).error());
    if (inserted) {
        insert->bind(1, id).bind(2, kind).bind(3, text).bind(4, image_path);
        if (size) {
            insert->bind(5, static_cast<std::int64_t>(size->first)).bind(6, static_cast<std::int64_t>(size->second));
        } else {
            insert->bind_null(5).bind_null(6);
        }
        insert->bind(7, static_cast<std::int64_t>(content.size())).bind(8, source).bind(9, now);
        inserted = insert->run();
    }
    if (!inserted) {
        if (image_file) remove_quietly(*image_file);
        return inserted;
    }
    return prune_clipboard(db, now);
}

Result<ClipboardEntry> get_clipboard_entry(store::Connection& db, std::string_view id) {
    auto st = db.prepare("SELECT * FROM clipboard WHERE id=?1");
    if (!st) return Error(kUnavailable);
    st->bind(1, id);
    auto row = st->step();
    if (!row || !*row) return Error(kUnavailable);
    auto entry = entry_from_row(*st);
    if (!entry) return Error(kUnavailable);
    int text = st->column_index("text");
    entry->text = st->optional_text(text);
    return entry;
}

Result<std::vector<ClipboardEntry>> list_clipboard_entries(store::Connection& db, std::string_view query,
                                                           std::string_view kind, std::uint64_t limit) {
    if ((kind != "text" && kind != "image" && kind != "all") || query.size() > 512)
        return Error("Invalid clipboard filter");

    const std::size_t characters = count_scalars(query);
    const std::int64_t clamped = static_cast<std::int64_t>(std::clamp<std::uint64_t>(limit, 1, 100));
    const std::int64_t preview_bytes = static_cast<std::int64_t>(kClipboardPreviewBytes + 1);

    std::string sql =
        "SELECT id,kind,substr(CAST(clipboard.text AS BLOB),1,?4) AS preview,image_path,width,height,byte_size,"
        "source,created_at,last_copied_at,copy_count,pinned FROM clipboard";
    std::vector<std::int64_t> chosen;  // for a search: the rowids to list, in list order
    const bool search = characters >= 3;
    if (search) {
        auto rowids = search_rowids(db, fts_phrase(query), kind, clamped);
        if (!rowids) return std::move(rowids).error();
        chosen = std::move(rowids).value();
        // Already in list order: each row is read by its rowid, in turn.
        sql += " WHERE rowid=?2";
    } else {
        sql += " WHERE (?1='all' OR kind=?1)";
        if (characters > 0) sql += " AND instr(lower(COALESCE(clipboard.text,'')),lower(?2))>0";
        sql += " ORDER BY pinned DESC,last_copied_at DESC LIMIT ?3";
    }

    auto st = db.prepare(sql);
    if (!st) return std::move(st).error();
    if (!search) {
        st->bind(1, kind);
        st->bind(3, clamped);
        if (characters > 0) st->bind(2, query);
    }
    st->bind(4, preview_bytes);

    std::vector<ClipboardEntry> entries;
    const int preview = 2;
    std::size_t next = 0;  // the next chosen rowid of a search
    while (true) {
        if (search) {
            if (next == chosen.size()) break;
            st->reset();
            st->bind(2, chosen[next++]);
        }
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) {
            if (search) continue;  // deleted since it was found
            break;
        }
        auto entry = entry_from_row(*st);
        if (!entry) return std::move(entry).error();
        if (!st->is_null(preview)) {
            std::string blob = st->text(preview);
            std::size_t cut = utf8_cut(blob, kClipboardPreviewBytes);
            entry->preview_truncated = blob.size() > kClipboardPreviewBytes;
            blob.resize(cut);
            entry->text = std::move(blob);
        }
        if (entry->image_path) {
            std::string thumb = thumbnail_path_for(*entry->image_path);
            std::error_code ignored;
            if (std::filesystem::exists(thumb, ignored)) entry->thumbnail_path = std::move(thumb);
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

Result<std::vector<ClipboardWidgetItem>> list_clipboard_widget_items(store::Connection& db) {
    auto st = db.prepare(
        "SELECT id, kind, last_copied_at, pinned FROM clipboard WHERE kind IN ('text', 'image') "
        "ORDER BY last_copied_at DESC, rowid DESC LIMIT 5");
    if (!st) return std::move(st).error();
    std::vector<ClipboardWidgetItem> items;
    while (true) {
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        items.push_back({st->text(0), st->text(1), st->integer(2), st->integer(3) != 0});
    }
    return items;
}

Status delete_clipboard_entry(store::Connection& db, std::string_view id) {
    auto entry = get_clipboard_entry(db, id);
    if (!entry) return std::move(entry).error();
    auto st = db.prepare("DELETE FROM clipboard WHERE id=?1");
    if (!st) return std::move(st).error();
    st->bind(1, id);
    KOVA_TRY(st->run());
    if (entry->image_path) {
        remove_quietly(thumbnail_path_for(*entry->image_path));
        remove_quietly(*entry->image_path);
    }
    return {};
}

Status prune_clipboard(store::Connection& db, std::int64_t now) {
    auto old = collect_ids(db, "SELECT id FROM clipboard WHERE pinned=0 AND last_copied_at<?1", now - kClipboardRetentionMs);
    if (!old) return std::move(old).error();
    for (const auto& id : *old) KOVA_TRY(delete_clipboard_entry(db, id));

    auto total = db.prepare("SELECT COALESCE(SUM(byte_size),0) FROM clipboard");
    if (!total) return std::move(total).error();
    auto oldest = db.prepare("SELECT id FROM clipboard WHERE pinned=0 ORDER BY last_copied_at LIMIT 1");
    if (!oldest) return std::move(oldest).error();
    while (true) {
        total->reset();
        auto row = total->step();
        if (!row) return std::move(row).error();
        std::int64_t bytes = *row ? total->integer(0) : 0;
        total->reset();
        if (bytes <= kClipboardMaxBytes) return {};
        oldest->reset();
        auto next = oldest->step();
        if (!next) return std::move(next).error();
        if (!*next) return {};
        std::string id = oldest->text(0);
        oldest->reset();
        KOVA_TRY(delete_clipboard_entry(db, id));
    }
}

Status sweep_clipboard_images(store::Connection& db, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return Error(error.message());
    auto st = db.prepare("SELECT EXISTS(SELECT 1 FROM clipboard WHERE image_path=?1)");
    if (!st) return std::move(st).error();
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return Error(error.message());
        const auto& path = it->path();
        if (path.extension() != ".png") continue;
        std::string name = path.filename().string();
        constexpr std::string_view suffix = ".thumb.png";
        std::filesystem::path owner = path;
        if (name.size() > suffix.size() && name.ends_with(suffix))
            owner = folder / (name.substr(0, name.size() - suffix.size()) + ".png");
        st->reset();
        st->bind(1, path_text(owner));
        auto row = st->step();
        if (!row) return std::move(row).error();
        bool referenced = *row && st->integer(0) != 0;
        st->reset();
        if (!referenced) remove_quietly(path);
    }
    if (error) return Error(error.message());
    return {};
}

Status drop_clipboard_rows_without_files(store::Connection& db) {
    auto st = db.prepare("SELECT id,image_path FROM clipboard WHERE image_path IS NOT NULL");
    if (!st) return std::move(st).error();
    std::vector<std::string> gone;
    while (true) {
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(st->text(1), ignored)))
            gone.push_back(st->text(0));
    }
    st->reset();
    for (const auto& id : gone) KOVA_TRY(delete_clipboard_entry(db, id));
    return {};
}

Status clear_clipboard_history(App& app) {
    auto* state = app.state<UtilityState>();
    auto db = state->store.lock();
    if (!db) return std::move(db).error();
    auto ids = collect_ids(**db, "SELECT id FROM clipboard", 0);
    if (!ids) return std::move(ids).error();
    for (const auto& id : *ids) KOVA_TRY(delete_clipboard_entry(**db, id));
    return {};
}

nlohmann::ordered_json clipboard_entry_to_json(ClipboardEntry e) {
    using J = nlohmann::ordered_json;
    auto opt = [](auto& v) -> J { return v ? J(std::move(*v)) : J(nullptr); };
    J out = J::object();
    out["id"] = std::move(e.id);
    out["kind"] = std::move(e.kind);
    out["text"] = opt(e.text);
    out["imagePath"] = opt(e.image_path);
    out["width"] = opt(e.width);
    out["height"] = opt(e.height);
    out["byteSize"] = e.byte_size;
    out["source"] = opt(e.source);
    out["createdAt"] = e.created_at;
    out["lastCopiedAt"] = e.last_copied_at;
    out["copyCount"] = e.copy_count;
    out["pinned"] = e.pinned;
    out["previewTruncated"] = e.preview_truncated;
    out["thumbnailPath"] = opt(e.thumbnail_path);
    return out;
}

std::string clipboard_entries_json_text(const std::vector<ClipboardEntry>& entries) {
    std::string out = "[";
    for (const auto& e : entries) {
        if (out.size() > 1) out += ',';
        json::ObjectWriter(out)
            .text("id", e.id)
            .text("kind", e.kind)
            .text_or_null("text", e.text)
            .text_or_null("imagePath", e.image_path)
            .number_or_null("width", e.width)
            .number_or_null("height", e.height)
            .number("byteSize", e.byte_size)
            .text_or_null("source", e.source)
            .number("createdAt", e.created_at)
            .number("lastCopiedAt", e.last_copied_at)
            .number("copyCount", e.copy_count)
            .boolean("pinned", e.pinned)
            .boolean("previewTruncated", e.preview_truncated)
            .text_or_null("thumbnailPath", e.thumbnail_path);
    }
    return out + "]";
}

nlohmann::ordered_json clipboard_widget_item_to_json(const ClipboardWidgetItem& item) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = item.id;
    out["kind"] = item.kind;
    out["lastCopiedAt"] = item.last_copied_at;
    out["pinned"] = item.pinned;
    return out;
}

}  // namespace kova_desktop::utility
