#pragma once
// The launcher's catalogue of installed applications: the entries the
// platform lists, with names, search aliases and 40 × 40 icons, sorted by
// name. Rebuilt as a whole by each scan; icons are drawn once per path and
// carried over from scan to scan.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/application_index.hpp"
#include "runtime/named_lock.hpp"

namespace kova_desktop {
class EventSink;
}

namespace kova_desktop::utility {

inline constexpr int kAppIconSize = 40;

struct LauncherApp {
    std::string id;  // the desktop entry's path
    std::string name;
    std::optional<std::string> bundle_id;  // the desktop id without ".desktop"
    std::vector<std::string> aliases;
    std::vector<std::string> learned_aliases;
    std::string path;
    std::int64_t uses = 0;
    std::int64_t last_used_at = 0;
    std::optional<std::string> icon;  // data:image/png;base64,…

    bool operator==(const LauncherApp&) const = default;
};

nlohmann::ordered_json to_json(const LauncherApp& app);

// A catalogue entry for one installed application, without icon or usage.
LauncherApp launcher_app(const native::InstalledApplication& installed);

// Case-insensitive name order (both names lower-cased, compared byte by
// byte); equal names keep their order.
void sort_by_name(std::vector<LauncherApp>& apps);

class ApplicationCatalogue {
public:
    explicit ApplicationCatalogue(std::shared_ptr<native::ApplicationIndex> index) : index_(std::move(index)) {}

    native::ApplicationIndex& index() { return *index_; }

    runtime::NamedLock<std::vector<LauncherApp>> apps{"Application cache lock"};

private:
    std::shared_ptr<native::ApplicationIndex> index_;
};

// One complete scan: lists the applications, gives each the icon the
// catalogue holds for its path or draws it, and answers them in name order.
// While the catalogue is still empty, first publishes the icon-less list
// and tells the windows.
std::vector<LauncherApp> scan_applications(ApplicationCatalogue& catalogue, EventSink& events);

// Replaces the catalogue with a scan's result; a poisoned lock keeps the old
// one. Answers whether the catalogue changed.
bool replace_catalogue(ApplicationCatalogue& catalogue, std::vector<LauncherApp> apps);

}  // namespace kova_desktop::utility
