/*
 * Builds the launcher's entries from the applications the platform lists and keeps the shared
 * catalogue up to date. A scan turns each installed application into an entry, takes over icons
 * already held for the same path, draws the rest and sorts the result. It writes to the catalogue
 * itself only while that is empty; otherwise the caller passes the result to replace_catalogue.
 * The lock is held for these short exchanges and not while icons are drawn.
 */
#include "utility/apps/catalogue.hpp"

#include <algorithm>
#include <map>

#include "core/base64.hpp"
#include "main/events.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility {
namespace {

// The suffix goes only when something is left in front of it: "editor.desktop" becomes "editor",
// but ".desktop" alone stays as it is.
std::string without_suffix(std::string_view text, std::string_view suffix) {
    if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix)
        text.remove_suffix(suffix.size());
    return std::string(text);
}

std::string file_stem(const std::string& path) {
    auto slash = path.find_last_of('/');
    return without_suffix(slash == std::string::npos ? path : path.substr(slash + 1), ".desktop");
}

// No icon, or an empty one, leaves the entry without an icon. Only icons that exist are carried
// over, so the next scan tries this path again.
std::optional<std::string> icon_data_url(ApplicationCatalogue& catalogue, const std::string& path) {
    auto png = catalogue.index().icon_png(path, kAppIconSize);
    if (!png || png->empty()) return std::nullopt;
    return "data:image/png;base64," + encode_base64(*png);
}

}  // namespace

nlohmann::ordered_json to_json(const LauncherApp& app) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = app.id;
    out["name"] = app.name;
    out["bundleId"] = app.bundle_id ? nlohmann::ordered_json(*app.bundle_id) : nlohmann::ordered_json(nullptr);
    out["aliases"] = app.aliases;
    out["learnedAliases"] = app.learned_aliases;
    out["path"] = app.path;
    out["uses"] = app.uses;
    out["lastUsedAt"] = app.last_used_at;
    out["icon"] = app.icon ? nlohmann::ordered_json(*app.icon) : nlohmann::ordered_json(nullptr);
    return out;
}

// The path serves as id as well. It is also what launcher_open looks for in the catalogue and the
// key under which usage is counted.
LauncherApp launcher_app(const native::InstalledApplication& installed) {
    LauncherApp app;
    app.id = installed.path;
    app.path = installed.path;
    app.name = installed.name;
    std::string id = without_suffix(installed.desktop_id, ".desktop");
    if (!id.empty()) app.bundle_id = id;

    app.aliases.push_back(file_stem(installed.path));
    app.aliases.push_back(installed.name);
    if (installed.generic_name) app.aliases.push_back(*installed.generic_name);
    if (!id.empty()) {
        // The last part of a dotted id is what people tend to type: "org.example.Editor" adds
        // "Editor" and then the whole id. An id without a dot is added twice here, and the
        // duplicate is removed below.
        auto dot = id.find_last_of('.');
        app.aliases.push_back(dot == std::string::npos ? id : id.substr(dot + 1));
        app.aliases.push_back(id);
    }
    // std::unique drops only neighbours that are equal, so the sort has to come first. The fixed
    // order also lets two scans of an unchanged application compare as equal.
    std::sort(app.aliases.begin(), app.aliases.end());
    app.aliases.erase(std::unique(app.aliases.begin(), app.aliases.end()), app.aliases.end());
    return app;
}

// Each name is lower-cased once and kept beside its entry, not anew for every comparison. The
// entries are moved out and back, so the vector holds no usable entries in between.
void sort_by_name(std::vector<LauncherApp>& apps) {
    std::vector<std::pair<std::string, LauncherApp>> keyed;
    keyed.reserve(apps.size());
    for (auto& app : apps) keyed.emplace_back(text::lower(app.name), std::move(app));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    apps.clear();
    for (auto& [key, app] : keyed) apps.push_back(std::move(app));
}

std::vector<LauncherApp> scan_applications(ApplicationCatalogue& catalogue, EventSink& events) {
    std::vector<LauncherApp> list;
    for (const auto& installed : catalogue.index().applications()) list.push_back(launcher_app(installed));

    // If the lock cannot be had, the scan goes on without the old icons and draws them all.
    if (auto held = catalogue.apps.lock()) {
        std::map<std::string, std::string> icons;
        for (const auto& app : **held)
            if (app.icon) icons.emplace(app.path, *app.icon);
        for (auto& app : list)
            if (auto it = icons.find(app.path); it != icons.end()) app.icon = it->second;
        // On the first scan the names appear before the slow drawing of icons begins. The list is
        // copied, not moved, because the steps below still need it.
        if ((*held)->empty() && !list.empty()) {
            **held = list;
            events.emit_all("utility-apps-changed", Json(nullptr));
        }
    }

    for (auto& app : list)
        if (!app.icon) app.icon = icon_data_url(catalogue, app.path);
    sort_by_name(list);
    return list;
}

bool replace_catalogue(ApplicationCatalogue& catalogue, std::vector<LauncherApp> apps) {
    auto held = catalogue.apps.lock();
    // Whole entries are compared, order included, so a new icon or a changed name counts as a
    // change. An equal list leaves the catalogue alone, and the caller then sends no event.
    if (!held || **held == apps) return false;
    **held = std::move(apps);
    return true;
}

}  // namespace kova_desktop::utility
