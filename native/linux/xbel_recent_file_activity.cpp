// Recent file activity from the desktop's recently-used.xbel: the time a
// bookmark was last visited or modified is the file's last use, and the
// file's own modification time is its last content change.

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "native/linux/glib_ptr.hpp"
#include "native/linux/xbel_recent_file_activity.hpp"

namespace kova_desktop::native {
namespace {

// Turns the bookmark list into reports on files below the caller's folders. A scan gathers two
// lists in one pass, uses from the bookmark dates and changes from the file system, then reports
// all uses before any changes, newest first. A file can appear in both.
constexpr double kWindowSeconds = 30 * 86400.0;
// Applies to each list separately, so one scan can report up to 3000 entries.
constexpr std::size_t kMaxResults = 1500;

struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFilePtr = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct Found {
    std::string path;
    double seconds = 0;
};

// Compares whole path components, so /a/Doc does not contain /a/Documents/x, and a folder does not
// contain itself. Folders must come without a trailing slash, which would add an empty component
// that matches nothing.
bool below_one_of(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        auto f = folder.begin();
        auto p = file.begin();
        for (; f != folder.end() && p != file.end() && *f == *p; ++f, ++p) {
        }
        if (f == folder.end() && p != file.end()) return true;
    }
    return false;
}

// A missing date becomes 0, so it loses to the other date when the later one is taken.
double date_seconds(GDateTime* date) { return date ? static_cast<double>(g_date_time_to_unix(date)) : 0; }

void report_newest(std::vector<Found> found, bool used, const RecentFileActivity::Report& report) {
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.seconds > b.seconds; });
    // Cutting after the sort drops the oldest entries.
    if (found.size() > kMaxResults) found.resize(kMaxResults);
    for (const auto& file : found) report(file.path, used, file.seconds);
}

class XbelRecentFileActivity final : public RecentFileActivity {
public:
    explicit XbelRecentFileActivity(std::filesystem::path file) : file_(std::move(file)) {}

    bool scan(const std::vector<std::filesystem::path>& folders, double now_seconds, const Report& report) override {
        if (folders.empty()) return true;
        std::error_code missing;
        // A list that does not exist is a success with nothing to report; a failed lookup is not.
        if (!std::filesystem::exists(file_, missing)) return !missing;
        BookmarkFilePtr owner(g_bookmark_file_new());
        GBookmarkFile* bookmarks = owner.get();
        GError* error = nullptr;
        bool loaded = g_bookmark_file_load_from_file(bookmarks, file_.c_str(), &error);
        glib::GErrorPtr failed(error);
        if (!loaded) return false;
        // The window starts at the beginning of the day 30 days ago.
        const double since = static_cast<double>(static_cast<long long>(now_seconds) / 86400 * 86400) - kWindowSeconds;
        std::vector<Found> used;
        std::vector<Found> changed;
        gsize count = 0;
        glib::GStrvPtr uri_list(g_bookmark_file_get_uris(bookmarks, &count));
        gchar** uris = uri_list.get();
        for (gsize i = 0; i < count; ++i) {
            // Gives null for URIs that name no local file, such as web addresses.
            glib::GCharPtr path(g_filename_from_uri(uris[i], nullptr, nullptr));
            if (!path) continue;
            std::filesystem::path file(path.get());
            // Normalizing keeps a path with .. from passing as inside a folder it leaves; symbolic
            // links are not resolved.
            if (!file.is_absolute() || !below_one_of(file.lexically_normal(), folders)) continue;
            double last_use = std::max(date_seconds(g_bookmark_file_get_visited_date_time(bookmarks, uris[i], nullptr)),
                                       date_seconds(g_bookmark_file_get_modified_date_time(bookmarks, uris[i], nullptr)));
            // The bound is inclusive and uses UTC days: now = 10000000 falls in the day starting
            // at 9936000, so since is 7344000.
            if (last_use >= since) used.push_back({path.get(), last_use});
            struct stat info {};
            // A deleted file can still be reported as used, but not as changed.
            if (::stat(path.get(), &info) == 0) {
                double modified = static_cast<double>(info.st_mtim.tv_sec);
                if (modified >= since) changed.push_back({path.get(), modified});
            }
        }
        report_newest(std::move(used), true, report);
        report_newest(std::move(changed), false, report);
        return true;
    }

private:
    std::filesystem::path file_;
};

}  // namespace

std::unique_ptr<RecentFileActivity> make_xbel_recent_file_activity(std::filesystem::path file) {
    return std::make_unique<XbelRecentFileActivity>(std::move(file));
}

std::unique_ptr<RecentFileActivity> make_system_recent_file_activity() {
    return make_xbel_recent_file_activity(std::filesystem::path(g_get_user_data_dir()) / "recently-used.xbel");
}

}  // namespace kova_desktop::native
