/*
 * Picks a destination for each download and tracks it until it ends. A request enters at
 * on_download_requested, where begin() reserves a name and lists the item before the change is
 * announced and the window opened; on_download_finished later settles that item by its download
 * number. One mutex guards the list, since the same items are read by the window's commands and
 * changed by the handlers. reveal() accepts an item only after finish() has marked it complete.
 */
#include "downloads/downloads.hpp"

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "main/presentation.hpp"

namespace kova_desktop::downloads {
namespace {

constexpr std::string_view kDefaultName = "download";

std::string random_id() {
    std::random_device source;
    // The cast comes before the shift because shifting a 32-bit value by 32 bits is undefined.
    std::uint64_t value = (std::uint64_t(source()) << 32) | source();
    return std::to_string(value);
}

// Anything at the path, a dangling link included, keeps it taken.
bool entry_exists(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself; status would follow a dangling link and report that
    // nothing is there.
    auto status = std::filesystem::symlink_status(path, error);
    if (error) return error != std::errc::no_such_file_or_directory;
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string safe_file_name(std::string_view proposed) {
    // Only '/' separates: "a/b.pdf" gives "b.pdf", and "a/" leaves nothing and gives "download". A
    // backslash stays in the name.
    auto slash = proposed.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? proposed : proposed.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string(kDefaultName);
    return std::string(last);
}

std::string numbered_name(const std::string& base, unsigned n) {
    std::filesystem::path name(base);
    std::string stem = name.stem().string();
    std::string extension = name.extension().string();
    // A leading dot belongs to the stem, so ".env" does not come here; a base that ends in a slash
    // does.
    if (stem.empty()) {
        stem = base;
        extension.clear();
    }
    return stem + " (" + std::to_string(n) + ")" + extension;
}

std::filesystem::path Downloads::begin(const std::filesystem::path& folder, std::string_view proposed_name,
                                       std::string url, std::string webview, std::uint64_t download) {
    const std::string base = safe_file_name(proposed_name);
    // The lock covers both the search and the push_back, so two requests at once cannot settle on
    // the same name.
    std::lock_guard lock(mutex_);
    auto taken = [&](const std::filesystem::path& candidate) {
        if (entry_exists(candidate)) return true;
        // A listed download may not have created its file yet, so the disk alone cannot show that
        // its name is taken.
        for (const auto& item : items_)
            if (item.file == candidate) return true;
        return false;
    };
    std::filesystem::path chosen = folder / base;
    // The number is put on base each time, so suffixes do not pile up: with "a.pdf" and "a
    // (1).pdf" taken, n = 2 gives "a (2).pdf".
    for (unsigned n = 1; taken(chosen); ++n) chosen = folder / numbered_name(base, n);
    items_.push_back(DownloadItem{random_id(), chosen.filename().string(), "downloading", chosen, std::move(url),
                                  std::move(webview), download});
    return chosen;
}

bool Downloads::finish(std::uint64_t download, const std::optional<std::filesystem::path>& final_path, bool succeeded) {
    std::lock_guard lock(mutex_);
    for (auto& item : items_) {
        // An item that has ended is skipped, so a second end for the same number cannot turn
        // "failed" into "complete".
        if (item.download != download || item.status != "downloading") continue;
        if (final_path) item.file = *final_path;
        item.status = succeeded ? "complete" : "failed";
        return true;
    }
    return false;
}

std::vector<DownloadItem> Downloads::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

Status Downloads::reveal(std::string_view id) {
    // The path is copied out so that the lock is released before the disk and the file manager are
    // used.
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const DownloadItem& item) { return item.id == id && item.status == "complete"; });
        if (it == items_.end()) return Error(std::string(kNotReady));
        file = it->file;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return Error(std::string(kMovedOrRemoved));
    if (!opener_) return Error("There is no file manager to show the file in.");
    return opener_->reveal(file);
}

std::optional<std::filesystem::path> on_download_requested(App& app, const std::string& webview, const DownloadStart& start) {
    auto* list = app.state<Downloads>();
    const auto& folders = app.platform().folders;
    if (!list || !folders) return std::nullopt;
    auto folder = folders->downloads();
    if (!folder) return std::nullopt;
    std::error_code ignored;
    // The error is ignored because the is_directory test below decides whether the folder can be
    // used.
    std::filesystem::create_directories(*folder, ignored);
    if (!std::filesystem::is_directory(*folder, ignored)) return std::nullopt;
    auto destination = list->begin(*folder, start.proposed_name, start.url, webview, start.download);
    // Announced after begin(), so a window that reads the list on this event finds the new item.
    announce_downloads_changed(app);
    (void)open_downloads_window(app);
    return destination;
}

void on_download_finished(App& app, const DownloadEnd& end) {
    if (auto* list = app.state<Downloads>()) {
        std::optional<std::filesystem::path> final_path;
        if (end.final_path) final_path = std::filesystem::path(*end.final_path);
        list->finish(end.download, final_path, end.succeeded);
    }
    announce_downloads_changed(app);
}

void announce_downloads_changed(App& app) { app.events().emit_to({"downloads"}, "downloads-changed", nullptr); }

Status open_downloads_window(App& app) {
    auto& windows = app.windows();
    if (windows.exists("downloads")) {
        KOVA_TRY(show_window(app, "downloads"));
        return windows.focus("downloads");
    }
    WindowSpec spec;
    spec.label = "downloads";
    spec.url = "index.html?view=downloads";
    spec.title = "Kova downloads";
    spec.width = 620;
    spec.height = 480;
    spec.min_width = 480;
    spec.min_height = 320;
    spec.background = kPageBackground;
    return windows.create(spec);
}

}  // namespace kova_desktop::downloads
