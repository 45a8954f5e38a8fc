#pragma once
// Recents: the rows of `screenshot_recents` (the newest screenshots, and
// those open in an editor), the scan that fills them from the capture
// folder, the identity that tells whether a row still describes the file on
// disk, and the checked opening of a recorded file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "runtime/named_lock.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/store/sqlite.hpp"

namespace date {
class time_zone;
}

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kMovedOrChanged =
    "This screenshot was moved or changed. Open its original folder in Finder.";
inline constexpr std::string_view kNotInRecents = "This screenshot is no longer in Recents.";
inline constexpr std::size_t kRecentsKept = 12;

struct ScreenshotRow {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // ns since 1970
    std::string identity;       // "device:inode"
    std::int64_t created_at = 0;  // ms since 1970

    bool operator==(const ScreenshotRow&) const = default;
};

// What the file system says about one file, read without following links.
struct FileFacts {
    bool regular = false;
    std::uint64_t size = 0;
    std::int64_t modified_sec = 0;
    std::int64_t modified_nsec = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birth_sec;
    std::int64_t birth_nsec = 0;
};
std::optional<FileFacts> facts_of_path(const std::filesystem::path& path);
std::optional<FileFacts> facts_of_descriptor(int descriptor);

Result<std::int64_t> file_modified_ns(const FileFacts& facts);
std::string identity_of(const FileFacts& facts);
bool check_screenshot_identity(const ScreenshotRow& row, const FileFacts& facts);
// `zone` is the local time zone of the names; none: the names' times are
// not used.
Result<ScreenshotRow> screenshot_row_for_file(const std::filesystem::path& path, const FileFacts& facts,
                                              const date::time_zone* zone);
// Read-only, never following a link nor blocking on a FIFO; the open file
// must still be the one the row describes.
Result<UniqueFd> open_screenshot_file(const ScreenshotRow& row);

struct FolderScan {
    std::vector<ScreenshotRow> rows;  // ascending by name
    std::error_code error;            // set: the folder could not be listed
};
FolderScan scan_capture_folder(const std::filesystem::path& folder, const date::time_zone* zone);

Status store_screenshot_rows(store::Connection& db, const std::vector<ScreenshotRow>& rows,
                             const std::vector<std::string>& keep);

// The table for the capture folder in use, scanned once per folder and run.
// Blocking.
Status sync_screenshot_recents(App& app);
// A newly saved capture's row.
Status record_capture_in_recents(App& app, const SavedCapture& capture);
std::string recents_error_message(const Error& failure, const SavedCapture& capture);

// A saved file held open, its size and time taken from the open file.
Result<std::shared_ptr<SavedCapture>> open_saved_capture(const std::filesystem::path& path, UniqueFd file,
                                                         Mode mode);

// The store operations, each under the store lock.
Result<std::vector<ScreenshotRow>> list_screenshot_rows(App& app);
Result<std::optional<std::string>> latest_screenshot_name(App& app);
Result<ScreenshotRow> screenshot_recent_by_name(App& app, const std::string& name);
Result<std::optional<std::pair<ScreenshotRow, std::optional<std::string>>>> screenshot_row_with_text(
    App& app, const std::string& name);
Result<std::optional<std::string>> cached_thumbnail(App& app, const std::string& name);
Result<std::optional<std::string>> screenshot_draft(App& app, const std::string& name);
Status store_thumbnail(App& app, const std::string& name, const std::string& png);
Result<int> store_recognized_text(App& app, const ScreenshotRow& row, const std::string& text);
Result<int> store_screenshot_draft(App& app, const std::string& name, const std::string& draft);

struct ScreenshotRecent {
    std::string name;
    std::int64_t created_at = 0;
    bool available = false;
};
ScreenshotRecent screenshot_recent_from_row(const ScreenshotRow& row);

}  // namespace kova_desktop::utility::capture
