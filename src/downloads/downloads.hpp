#pragma once
// This run's downloads of the workspace page: where each file goes in the
// user's Downloads folder, and the list the downloads window shows. The list
// lives in memory only and starts empty at every launch.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "main/window_shell.hpp"
#include "native/opener.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::downloads {

struct DownloadItem {
    std::string id;      // decimal form of a random 64-bit number
    std::string name;    // the destination's file name
    std::string status;  // "downloading", "complete" or "failed"
    std::filesystem::path file;
    std::string url;
    std::string webview;     // label of the downloading web view
    std::uint64_t download;  // the web view's download, which tells two downloads of one address apart
};

inline constexpr std::string_view kNotReady = "This download is not ready";
inline constexpr std::string_view kMovedOrRemoved = "The downloaded file has been moved or removed";

// The file name a server proposes, reduced to one path component: a name
// that would climb out of the folder or name none becomes "download".
std::string safe_file_name(std::string_view proposed);
// "report.pdf", n = 1 → "report (1).pdf"; "notes" → "notes (1)"; ".env" → ".env (1)".
std::string numbered_name(const std::string& base, unsigned n);

class Downloads {
public:
    explicit Downloads(std::shared_ptr<native::Opener> opener = nullptr) : opener_(std::move(opener)) {}

    // Chooses a destination in `folder` that overwrites nothing (neither an
    // entry on disk, even a dangling link, nor a download of this run) and
    // lists the download. Answers the destination.
    std::filesystem::path begin(const std::filesystem::path& folder, std::string_view proposed_name, std::string url,
                                std::string webview, std::uint64_t download);
    // The end of a listed download; false when no running download matched.
    bool finish(std::uint64_t download, const std::optional<std::filesystem::path>& final_path, bool succeeded);

    std::vector<DownloadItem> items() const;
    // Shows a finished download in the file manager.
    Status reveal(std::string_view id);

private:
    std::shared_ptr<native::Opener> opener_;
    mutable std::mutex mutex_;
    std::vector<DownloadItem> items_;
};

// The download handler of a web view: the destination in the user's
// Downloads folder (nothing refuses the download), and the end.
std::optional<std::filesystem::path> on_download_requested(App& app, const std::string& webview, const DownloadStart& start);
void on_download_finished(App& app, const DownloadEnd& end);

// Tells the downloads window that the list changed.
void announce_downloads_changed(App& app);
// Opens the downloads window, or shows and focuses it when it is open.
Status open_downloads_window(App& app);

}  // namespace kova_desktop::downloads
