/*
 * Keeps the screenshot_recents table in step with the capture folder and answers queries on it.
 * Files become FileFacts through statx, then ScreenshotRows, and store_screenshot_rows inserts
 * them and prunes the table in one transaction; both the folder sync and a new capture go through
 * it. Size, modification time and device:inode tie a row to its file and are checked again before
 * the file is opened or shown as available. Queries take the store lock through history() and hold
 * it until they return.
 */
#include "utility/capture/screenshot_recents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_time.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

namespace fs = std::filesystem;

// The order is fixed by read_row, which reads columns 0 to 5 by position; screenshot_row_with_text
// appends its own column as number 6.
constexpr std::string_view kRowColumns = "name,path,size,modified,identity,created_at";
constexpr std::string_view kOrder = " ORDER BY created_at DESC,name DESC";

std::optional<FileFacts> facts_from(int dir, const char* path, int flags) {
    struct statx facts {};
    if (::statx(dir, path, flags, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0) return std::nullopt;
    FileFacts out;
    out.regular = S_ISREG(facts.stx_mode);
    out.size = facts.stx_size;
    out.modified_sec = facts.stx_mtime.tv_sec;
    out.modified_nsec = facts.stx_mtime.tv_nsec;
    out.device = ::makedev(facts.stx_dev_major, facts.stx_dev_minor);
    out.inode = facts.stx_ino;
    // Not every file system records a birth time; the mask tells whether the field was filled, and
    // birth_sec stays empty otherwise.
    if ((facts.stx_mask & STATX_BTIME) != 0) {
        out.birth_sec = facts.stx_btime.tv_sec;
        out.birth_nsec = facts.stx_btime.tv_nsec;
    }
    return out;
}

Error history_error(const Error& failure) { return Error("Could not access screenshot history: " + failure.message); }

// The store under its lock, or the history's own sentence.
Result<runtime::NamedLock<store::Connection>::Guard> history(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Screenshot history unavailable.");
    auto guard = state->store.lock();
    if (!guard) return Error("Screenshot history unavailable.");
    return std::move(guard).value();
}

ScreenshotRow read_row(const store::Statement& st) {
    ScreenshotRow row;
    row.name = st.text(0);
    row.path = st.text(1);
    row.size = static_cast<std::uint64_t>(st.integer(2));
    row.modified = st.integer(3);
    row.identity = st.text(4);
    row.created_at = st.integer(5);
    return row;
}

// Wraps an SQL step's failure in the history's sentence.
template <class T>
Result<T> sql(Result<T> result) {
    if (!result) return history_error(result.error());
    return result;
}
inline Status sql(Status status) {
    if (!status) return history_error(status.error());
    return status;
}

// File names whose rows must survive pruning because an editor has them open. Without a capture
// service the list is empty.
std::vector<std::string> keep_list(App& app) {
    auto* service = app.state<CaptureService>();
    return service ? service->editor_file_names() : std::vector<std::string>();
}

}  // namespace

std::optional<FileFacts> facts_of_path(const fs::path& path) {
    return facts_from(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<FileFacts> facts_of_descriptor(int descriptor) {
    // With AT_EMPTY_PATH and an empty path, statx describes the descriptor itself, so a rename or
    // replacement at the old path has no influence.
    return facts_from(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

Result<std::int64_t> file_modified_ns(const FileFacts& facts) {
    constexpr std::int64_t billion = 1'000'000'000;
    // Tests the range before multiplying, since signed overflow is undefined. With 0 ns the
    // largest accepted second is 9223372036; with 999999999 ns it is 9223372035. Times before 1970
    // are refused.
    if (facts.modified_sec < 0 || facts.modified_sec > (std::numeric_limits<std::int64_t>::max() - facts.modified_nsec) / billion)
        return Error(std::string(kMovedOrChanged));
    return facts.modified_sec * billion + facts.modified_nsec;
}

std::string identity_of(const FileFacts& facts) {
    return std::to_string(facts.device) + ":" + std::to_string(facts.inode);
}

// Every property must match: a file edited in place keeps its inode but fails on the modification
// time, and a copy put under the same name fails on the inode.
bool check_screenshot_identity(const ScreenshotRow& row, const FileFacts& facts) {
    if (!facts.regular || facts.size != row.size) return false;
    auto modified = file_modified_ns(facts);
    return modified && *modified == row.modified && identity_of(facts) == row.identity;
}

Result<ScreenshotRow> screenshot_row_for_file(const fs::path& path, const FileFacts& facts,
                                              const date::time_zone* zone) {
    const Error moved{std::string(kMovedOrChanged)};
    std::string name = path.filename().string();
    if (!facts.regular || !text::valid_utf8(name)) return moved;
    auto modified = file_modified_ns(facts);
    if (!modified) return moved;
    // Milliseconds since 1970; the modification time stands in when no usable birth time is known.
    std::int64_t birth = *modified / 1'000'000;
    if (facts.birth_sec && *facts.birth_sec >= 0) birth = *facts.birth_sec * 1000 + facts.birth_nsec / 1'000'000;
    std::int64_t created_at = birth;
    if (auto local = parse_capture_file_time(name); local && zone) {
        // The time written in the name wins; a birth time within the same
        // second keeps its milliseconds.
        if (auto instant = local_instant(*local, *zone)) {
            std::int64_t seconds = instant->time_since_epoch().count();
            // For a birth of 5123 ms, a name that says second 5 leaves 5123, while a name that
            // says second 9 gives 9000.
            if (seconds != birth / 1000) created_at = seconds * 1000;
        }
    }
    std::string full = path.string();
    // The name was checked above, but the folder part of the path can still hold bytes that are
    // not UTF-8.
    if (!text::valid_utf8(full)) return moved;
    return ScreenshotRow{name, full, facts.size, *modified, identity_of(facts), created_at};
}

Result<UniqueFd> open_screenshot_file(const ScreenshotRow& row) {
    UniqueFd file(::open(row.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return Error(std::string(kMovedOrChanged));
    // Checks the opened descriptor rather than the path, so the file compared with the row is the
    // very one returned, even if the path is replaced meanwhile.
    auto facts = facts_of_descriptor(file.get());
    if (!facts || !check_screenshot_identity(row, *facts)) return Error(std::string(kMovedOrChanged));
    return file;
}

FolderScan scan_capture_folder(const fs::path& folder, const date::time_zone* zone) {
    FolderScan scan;
    // Sorted, so begin() is the smallest name. Once a thirteenth name arrives the smallest is
    // dropped, and facts are read only for the twelve greatest names, however large the folder is.
    std::set<std::string> names;
    fs::directory_iterator it(folder, scan.error);
    if (scan.error) return scan;
    for (; it != fs::directory_iterator(); it.increment(scan.error)) {
        if (scan.error) return scan;
        std::string name = it->path().filename().string();
        if (!text::valid_utf8(name) || !parse_capture_file_time(name)) continue;
        // Looks at the entry itself, so a symbolic link is skipped even when it points to a
        // regular file.
        auto status = it->symlink_status(scan.error);
        if (scan.error) return scan;
        if (!fs::is_regular_file(status)) continue;
        names.insert(std::move(name));
        if (names.size() > kRecentsKept) names.erase(names.begin());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop with the
    // error set.
    if (scan.error) return scan;
    for (const auto& name : names) {
        fs::path path = folder / name;
        auto facts = facts_of_path(path);
        // The file may have vanished since it was listed; it is left out without failing the scan.
        if (!facts) continue;
        if (auto row = screenshot_row_for_file(path, *facts, zone)) scan.rows.push_back(std::move(row).value());
    }
    return scan;
}

// Call with the store lock held. Inserting and pruning share one transaction, and an early return
// on failure never reaches the commit.
Status store_screenshot_rows(store::Connection& db, const std::vector<ScreenshotRow>& rows,
                             const std::vector<std::string>& keep) {
    auto tx = KOVA_TRY(store::Transaction::begin(db));
    // OR IGNORE skips a row that conflicts with a stored one, so a rescan does not wipe the
    // thumbnail, recognized text or draft already saved there.
    auto insert = KOVA_TRY(db.prepare(
        "INSERT OR IGNORE INTO screenshot_recents(name,path,size,modified,identity,created_at) "
        "VALUES(?1,?2,?3,?4,?5,?6)"));
    for (const auto& row : rows) {
        insert.reset();
        insert.bind_all(row.name, row.path, static_cast<std::int64_t>(row.size), row.modified, row.identity,
                        row.created_at);
        KOVA_TRY(insert.run());
    }
    std::string kept = "[]";
    try {
        // dump() throws when a name is not valid UTF-8; the prune then runs with an empty keep
        // list.
        kept = nlohmann::json(keep).dump();
    } catch (const nlohmann::json::exception&) {
        kept = "[]";
    }
    // A row goes only if it is neither among the newest twelve nor in the keep list. With 14 rows
    // and one of the two oldest open in an editor, 13 remain.
    auto prune = KOVA_TRY(db.prepare(
        "DELETE FROM screenshot_recents WHERE name NOT IN (SELECT value FROM json_each(?2)) AND name NOT IN "
        "(SELECT name FROM screenshot_recents ORDER BY created_at DESC,name DESC LIMIT ?1)"));
    prune.bind_all(static_cast<std::int64_t>(kRecentsKept), kept);
    KOVA_TRY(prune.run());
    return tx.commit();
}

// Scans only when the folder differs from the remembered one. The memo is written after the rows
// are stored, so a failed sync is tried again on the next call.
Status sync_screenshot_recents(App& app) {
    auto preferences = KOVA_TRY(load_capture_settings(app));
    auto folder = KOVA_TRY(resolve_capture_folder(app, preferences));
    auto* service = app.state<CaptureService>();
    if (!service) return Error("Screenshot history unavailable.");
    // Held to the end, so a second caller waits and then finds the folder already remembered
    // instead of scanning it again.
    auto memo = service->recents_folder.lock();
    if (!memo) return Error("Screenshot history unavailable.");
    if (**memo && (**memo)->compare(folder) == 0) return {};

    const date::time_zone* zone = capture_time_zone();
    FolderScan scan = scan_capture_folder(folder, zone);
    std::vector<ScreenshotRow> extra;
    // With a custom folder set, the default folder is scanned too, so captures saved there stay
    // listed. A failure to read it is ignored.
    if (preferences.folder) {
        Preferences defaults = preferences;
        defaults.folder.reset();
        if (auto fallback = resolve_capture_folder(app, defaults); fallback && fallback->compare(folder) != 0) {
            FolderScan other = scan_capture_folder(*fallback, zone);
            if (!other.error) extra = std::move(other.rows);
        }
    }
    // Fetched before history() takes the store lock, so the capture service is not called while
    // the store is held; record_capture_in_recents keeps the same order.
    auto keep = keep_list(app);
    if (scan.error) {
        // A default folder that does not exist yet counts as empty. It is remembered, so later
        // calls return at once.
        if (!preferences.folder && scan.error == std::errc::no_such_file_or_directory) {
            **memo = folder;
            return {};
        }
        // The default folder's rows are still saved when the custom folder is unreadable, but the
        // call fails and the memo stays unchanged.
        if (!extra.empty()) {
            auto db = KOVA_TRY(history(app));
            KOVA_TRY(sql(store_screenshot_rows(*db, extra, keep)));
        }
        return Error("Could not read the screenshot folder: " + scan.error.message());
    }
    // The chosen folder's rows come first, so on a conflict OR IGNORE keeps them over those of the
    // default folder.
    scan.rows.insert(scan.rows.end(), extra.begin(), extra.end());
    {
        auto db = KOVA_TRY(history(app));
        KOVA_TRY(sql(store_screenshot_rows(*db, scan.rows, keep)));
    }
    **memo = folder;
    return {};
}

Status record_capture_in_recents(App& app, const SavedCapture& capture) {
    // Read from the descriptor the capture holds open, so the row describes the file that was
    // saved even if its path has changed hands.
    auto facts = facts_of_descriptor(capture.descriptor.get());
    if (!facts) return Error(std::string(kMovedOrChanged));
    auto row = KOVA_TRY(screenshot_row_for_file(capture.path, *facts, capture_time_zone()));
    auto keep = keep_list(app);
    auto db = KOVA_TRY(history(app));
    return sql(store_screenshot_rows(*db, {row}, keep));
}

std::string recents_error_message(const Error& failure, const SavedCapture& capture) {
    return "Saved " + capture.file_name() + " in your capture folder, but could not add it to Recents. " +
           failure.message;
}

// Takes over the descriptor and keeps it in the returned capture; on an error it is closed with
// the parameter.
Result<std::shared_ptr<SavedCapture>> open_saved_capture(const fs::path& path, UniqueFd file, Mode mode) {
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) return Error("Could not read the saved capture.");
    if (facts.st_mtim.tv_sec < 0) return Error("Could not read the capture modification date.");
    auto capture = std::make_shared<SavedCapture>();
    capture->path = path;
    capture->descriptor = std::move(file);
    capture->size = facts.st_size;
    capture->modified_sec = facts.st_mtim.tv_sec;
    capture->modified_nsec = facts.st_mtim.tv_nsec;
    // 5 s and 250000000 ns give 5250 ms.
    capture->modified_ms = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
    capture->mode = mode;
    return capture;
}

Result<std::vector<ScreenshotRow>> list_screenshot_rows(App& app) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("SELECT " + std::string(kRowColumns) + " FROM screenshot_recents" +
                                       std::string(kOrder) + " LIMIT ?1")));
    // The table can hold more than twelve rows because rows open in editors are spared from
    // pruning; the limit keeps those extras out of the list.
    st.bind(1, static_cast<std::int64_t>(kRecentsKept));
    std::vector<ScreenshotRow> rows;
    while (KOVA_TRY(sql(st.step()))) rows.push_back(read_row(st));
    return rows;
}

Result<std::optional<std::string>> latest_screenshot_name(App& app) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("SELECT name FROM screenshot_recents ORDER BY created_at DESC,name DESC LIMIT 1")));
    if (!KOVA_TRY(sql(st.step()))) return std::optional<std::string>();
    return std::optional<std::string>(st.text(0));
}

// A missing row is an error here, whereas screenshot_row_with_text answers an empty optional for
// it.
Result<ScreenshotRow> screenshot_recent_by_name(App& app, const std::string& name) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("SELECT " + std::string(kRowColumns) + " FROM screenshot_recents WHERE name=?1")));
    st.bind(1, name);
    if (!KOVA_TRY(sql(st.step()))) return Error(std::string(kNotInRecents));
    return read_row(st);
}

Result<std::optional<std::pair<ScreenshotRow, std::optional<std::string>>>> screenshot_row_with_text(
    App& app, const std::string& name) {
    using Answer = std::optional<std::pair<ScreenshotRow, std::optional<std::string>>>;
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(
        sql(db->prepare("SELECT " + std::string(kRowColumns) + ",ocr_text FROM screenshot_recents WHERE name=?1")));
    st.bind(1, name);
    if (!KOVA_TRY(sql(st.step()))) return Answer();
    return Answer(std::pair(read_row(st), st.optional_text(6)));
}

// Tells two cases apart: no such row is an error, while a row without a thumbnail gives an empty
// optional, so the caller can create one.
Result<std::optional<std::string>> cached_thumbnail(App& app, const std::string& name) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("SELECT thumbnail FROM screenshot_recents WHERE name=?1")));
    st.bind(1, name);
    if (!KOVA_TRY(sql(st.step()))) return history_error(Error("Query returned no rows"));
    if (st.is_null(0)) return std::optional<std::string>();
    auto bytes = st.blob(0);
    return std::optional<std::string>(std::string(bytes.begin(), bytes.end()));
}

// A missing row and a row without a draft give the same empty answer.
Result<std::optional<std::string>> screenshot_draft(App& app, const std::string& name) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("SELECT draft FROM screenshot_recents WHERE name=?1")));
    st.bind(1, name);
    if (!KOVA_TRY(sql(st.step()))) return std::optional<std::string>();
    return st.optional_text(0);
}

// An unknown name updates nothing and still succeeds.
Status store_thumbnail(App& app, const std::string& name, const std::string& png) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("UPDATE screenshot_recents SET thumbnail=?2 WHERE name=?1")));
    st.bind(1, name);
    st.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    return sql(st.run());
}

// Matches the full identity, not just the name, so text recognized from an older file is not
// attached to a row that has since changed. Returns 0 in that case and 1 when one row matched.
Result<int> store_recognized_text(App& app, const ScreenshotRow& row, const std::string& text) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("UPDATE screenshot_recents SET ocr_text=?1 WHERE name=?2 AND path=?3 AND "
                                       "identity=?4 AND modified=?5 AND size=?6")));
    st.bind_all(text, row.name, row.path, row.identity, row.modified, static_cast<std::int64_t>(row.size));
    KOVA_TRY(sql(st.run()));
    // Read under the same lock as the update; another statement on this connection in between
    // would change the count.
    return db->changes();
}

Result<int> store_screenshot_draft(App& app, const std::string& name, const std::string& draft) {
    auto db = KOVA_TRY(history(app));
    auto st = KOVA_TRY(sql(db->prepare("UPDATE screenshot_recents SET draft=?2 WHERE name=?1")));
    st.bind_all(name, draft);
    KOVA_TRY(sql(st.run()));
    return db->changes();
}

// Availability is checked against the disk on each call and not stored, so it reflects the file at
// that moment only.
ScreenshotRecent screenshot_recent_from_row(const ScreenshotRow& row) {
    auto facts = facts_of_path(row.path);
    return {row.name, row.created_at, facts && check_screenshot_identity(row, *facts)};
}

}  // namespace kova_desktop::utility::capture
