#pragma once
// "Recent files & folders": the five local items the user last opened
// through the launcher (folders, files, and screenshots opened in the
// annotation editor).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::recents {

enum class RecentKind { folder, file, capture };
std::string_view kind_name(RecentKind kind);

struct RecentItem {
    std::string path;
    std::string name;
    RecentKind kind = RecentKind::file;
    bool pinned = false;
    bool available = false;
};

// Records a path (as its canonical form); never fails towards the caller.
void remember_recent_item(App& app, const std::filesystem::path& path, bool is_capture);

Status store_recent_item(store::Connection& db, const std::string& canonical_path, RecentKind kind);
Result<RecentKind> recent_kind(store::Connection& db, const std::string& path);
Result<std::vector<RecentItem>> list_recent_items(store::Connection& db);
bool recent_item_available(const std::string& path, RecentKind kind);

}  // namespace kova_desktop::utility::recents
