/*
 * Keeps a short list of recently opened local paths in the table recent_local_items. A path enters
 * through remember_recent_item, which makes it canonical and works out its kind; store_recent_item
 * then writes it and prunes the table in one transaction. A higher rowid means more recent, and
 * both pruning and listing rely on that. Listing sets `available` from the stored kind alone, so
 * the look at the disk in recent_item_available is a separate step that needs no database.
 */
#include "utility/recents/recent_items.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "main/app.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::recents {
namespace {

namespace fs = std::filesystem;

constexpr int kKept = 5;

// Inverse of kind_name, so the two must change together. Other text gives nullopt, which the
// callers treat as an unavailable item.
std::optional<RecentKind> kind_from(std::string_view text) {
    if (text == "folder") return RecentKind::folder;
    if (text == "file") return RecentKind::file;
    if (text == "capture") return RecentKind::capture;
    return std::nullopt;
}

// Compares in lower case, so "Tool.APP" counts as a bundle too.
bool application_bundle(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".app";
}

// "/tmp/notes.txt" gives "notes.txt". A path without a last component, such as "/", or a name that
// is not valid UTF-8 gives the whole path instead.
std::string display_name(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    return !name.empty() && text::valid_utf8(name) ? name : path;
}

}  // namespace

std::string_view kind_name(RecentKind kind) {
    switch (kind) {
        case RecentKind::folder: return "folder";
        case RecentKind::file: return "file";
        case RecentKind::capture: return "capture";
    }
    return "file";
}

void remember_recent_item(App& app, const fs::path& path, bool is_capture) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return;
    if (!path.is_absolute()) return;
    std::error_code failed;
    // Resolves symlinks and "..", so different spellings of one place are stored as the same text.
    // It also fails for a path that does not exist.
    fs::path canonical = fs::canonical(path, failed);
    if (failed) return;
    struct stat facts {};
    if (::stat(canonical.c_str(), &facts) != 0) return;
    // is_capture matters only for regular files: a directory is a folder even when it is set.
    // Application bundles, sockets and devices are left out.
    RecentKind kind;
    if (S_ISREG(facts.st_mode))
        kind = is_capture ? RecentKind::capture : RecentKind::file;
    else if (S_ISDIR(facts.st_mode) && !application_bundle(canonical))
        kind = RecentKind::folder;
    else
        return;
    std::string text = canonical.string();
    if (!text::valid_utf8(text)) return;
    // Locked only after the file system work, so a slow disk does not keep the store waiting.
    auto db = state->store.lock();
    if (!db) return;
    if (!store_recent_item(**db, text, kind)) std::fprintf(stderr, "Could not update local Recent files & folders\n");
}

Status store_recent_item(store::Connection& db, const std::string& canonical_path, RecentKind kind) {
    auto tx = KOVA_TRY(store::Transaction::begin(db));
    auto insert = KOVA_TRY(db.prepare("INSERT OR REPLACE INTO recent_local_items(path,kind) VALUES(?1,?2)"));
    insert.bind_all(canonical_path, std::string(kind_name(kind)));
    KOVA_TRY(insert.run());
    // With six rows after the insert, the five highest rowids stay and the lowest goes.
    auto prune = KOVA_TRY(db.prepare(
        "DELETE FROM recent_local_items WHERE rowid NOT IN "
        "(SELECT rowid FROM recent_local_items ORDER BY rowid DESC LIMIT ?1)"));
    prune.bind(1, kKept);
    KOVA_TRY(prune.run());
    return tx.commit();
}

Result<RecentKind> recent_kind(store::Connection& db, const std::string& path) {
    auto st = KOVA_TRY(db.prepare("SELECT kind FROM recent_local_items WHERE path=?1"));
    st.bind(1, path);
    const Error missing("This item is no longer in Recents.");
    if (!KOVA_TRY(st.step()) || st.is_null(0)) return missing;
    auto kind = kind_from(st.text(0));
    // An unknown kind is never available; "file" keeps it that way below.
    if (!kind) return Error("This item moved or is unavailable. Reopen it at its current location.");
    return *kind;
}

Result<std::vector<RecentItem>> list_recent_items(store::Connection& db) {
    auto st = KOVA_TRY(db.prepare(
        "SELECT path,kind,EXISTS(SELECT 1 FROM quicklinks WHERE target=path) FROM recent_local_items "
        "ORDER BY rowid DESC LIMIT ?1"));
    st.bind(1, kKept);
    std::vector<RecentItem> items;
    while (KOVA_TRY(st.step())) {
        RecentItem item;
        item.path = st.text(0);
        item.name = display_name(item.path);
        auto kind = kind_from(st.text(1));
        item.kind = kind.value_or(RecentKind::file);
        item.pinned = st.integer(2) != 0;
        // `available` is filled in outside the lock; an unknown kind never is.
        item.available = kind.has_value();
        items.push_back(std::move(item));
    }
    return items;
}

bool recent_item_available(const std::string& path, RecentKind kind) {
    std::error_code failed;
    fs::path canonical = fs::canonical(path, failed);
    // Stored paths are canonical, so one that now resolves elsewhere, for example because a parent
    // folder became a symlink, differs from its resolved form and counts as unavailable.
    if (failed || canonical.compare(fs::path(path)) != 0) return false;
    struct stat facts {};
    if (::stat(canonical.c_str(), &facts) != 0) return false;
    return kind == RecentKind::folder ? S_ISDIR(facts.st_mode) : S_ISREG(facts.st_mode);
}

}  // namespace kova_desktop::utility::recents
