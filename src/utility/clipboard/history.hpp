#pragma once
// Clipboard history in the table `clipboard` of utilities.sqlite, image
// entries as PNG files (with small thumbnails) in the clipboard folder.
// Every operation takes the open connection; the caller holds the store
// lock for the whole call (the lock also covers the files).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

inline constexpr std::int64_t kClipboardMaxContentBytes = 20 * 1024 * 1024;
inline constexpr std::int64_t kClipboardRetentionDays = 30;
inline constexpr std::int64_t kClipboardRetentionMs = 2'592'000'000;
inline constexpr std::int64_t kClipboardMaxBytes = 2'147'483'648;
inline constexpr std::size_t kClipboardPreviewBytes = 8192;

struct ClipboardEntry {
    std::string id;
    std::string kind;
    std::optional<std::string> text;
    std::optional<std::string> image_path;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::int64_t byte_size = 0;
    std::optional<std::string> source;
    std::int64_t created_at = 0;
    std::int64_t last_copied_at = 0;
    std::int64_t copy_count = 0;
    bool pinned = false;
    bool preview_truncated = false;
    std::optional<std::string> thumbnail_path;
};

struct ClipboardWidgetItem {
    std::string id;
    std::string kind;
    std::int64_t last_copied_at = 0;
    bool pinned = false;
};

using ImageSize = std::pair<std::uint32_t, std::uint32_t>;

// Stores one capture, de-duplicated by kind and exact bytes; skips empty or
// over-large content and secret-looking text without an error.
Status save_clipboard_entry(store::Connection& db, const std::filesystem::path& folder, std::string_view kind,
                            std::span<const std::uint8_t> content, const std::optional<std::string>& text,
                            std::optional<ImageSize> size, const std::optional<std::string>& source);

// One entry with its whole text; any failure is "Clipboard entry unavailable".
Result<ClipboardEntry> get_clipboard_entry(store::Connection& db, std::string_view id);

// Newest first, pinned first; `kind` is "text", "image" or "all"; queries of
// three or more characters use the trigram index.
Result<std::vector<ClipboardEntry>> list_clipboard_entries(store::Connection& db, std::string_view query,
                                                           std::string_view kind, std::uint64_t limit);

Result<std::vector<ClipboardWidgetItem>> list_clipboard_widget_items(store::Connection& db);

Status delete_clipboard_entry(store::Connection& db, std::string_view id);

// Unpinned entries older than 30 days, then the least recently copied while
// the history is above 2 GiB.
Status prune_clipboard(store::Connection& db, std::int64_t now);

// Removes image and thumbnail files that no row refers to.
Status sweep_clipboard_images(store::Connection& db, const std::filesystem::path& folder);

// At start: deletes image entries whose file is gone, so that no listed
// entry points at nothing.
Status drop_clipboard_rows_without_files(store::Connection& db);

// Deletes every entry, pinned ones too; takes the store lock itself.
Status clear_clipboard_history(App& app);

nlohmann::ordered_json clipboard_entry_to_json(ClipboardEntry entry);
// The list answer as JSON text: the same members in the same order as
// clipboard_entry_to_json, written without building a document first.
std::string clipboard_entries_json_text(const std::vector<ClipboardEntry>& entries);
nlohmann::ordered_json clipboard_widget_item_to_json(const ClipboardWidgetItem& item);

// The thumbnail's path: the image path with ".png" replaced by ".thumb.png".
std::string thumbnail_path_for(std::string_view image_path);

}  // namespace kova_desktop::utility
