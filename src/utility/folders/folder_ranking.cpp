/*
 * Decides which folders below the home folder to suggest, and in what order. Recent files are
 * first credited to a folder near the top of the home folder and kept as one weight per folder and
 * day. Ranking then adds the openings counted in folder_choices, leaves out quicklink targets and
 * hidden folders, and checks the remaining paths on disk until the list is full. The name rules
 * behind folder_candidate apply both when a file is credited and when a folder is about to be
 * shown, so a change to the name lists affects both ends.
 */
#include "utility/folders/folder_ranking.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::folders {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxSuggestions = 6;
// A cap on the age and not a cutoff: older activity keeps the small score of day 30.
// kDaysOfOpenings is a cutoff, and an opening last made 45 days ago is the oldest that counts.
constexpr std::int64_t kDaysOfActivity = 30;
constexpr std::int64_t kDaysOfOpenings = 46;

// Names are lowercased before they are compared with this list, the suffixes and the containers,
// so entries must be lowercase to match. kStarters differs: its names are joined to the home path
// as they are.
constexpr std::array<std::string_view, 14> kSkippedNames = {
    "dist",     "venv",    "build",    "cache",    "vendor",       "target",       "caches",
    "library",  "coverage", "deriveddata", "__pycache__", "applications", "node_modules", "bower_components"};
constexpr std::array<std::string_view, 8> kSkippedSuffixes = {".app",       ".bundle",     ".photoslibrary", ".framework",
                                                              ".xcodeproj", ".xcworkspace", ".lproj",         ".pkg"};
constexpr std::array<std::string_view, 13> kContainers = {"src",      "work",      "code",      "repos",    "music",
                                                          "movies",   "desktop",   "projects",  "pictures", "developer",
                                                          "documents", "downloads", "development"};
constexpr std::array<std::string_view, 6> kStarters = {"Documents", "Desktop", "Downloads", "Work", "Projects", "Developer"};

// Changes only the letters A to Z and leaves other bytes alone, so UTF-8 text stays valid.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool plain_visible_name(const std::string& component) {
    if (component.empty() || component == "." || component == ".." || component == "/") return false;
    if (!text::valid_utf8(component)) return false;
    std::string name = ascii_lower(component);
    if (name.front() == '.') return false;
    if (std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end()) return false;
    for (auto suffix : kSkippedSuffixes)
        if (ends_with(name, suffix)) return false;
    return true;
}

// The components of `path` below `root`; nothing when it is not strictly below.
std::optional<std::vector<std::string>> remainder_below(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) return std::nullopt;
    }
    std::vector<std::string> rest;
    for (; p != path.end(); ++p) rest.push_back(p->string());
    if (rest.empty()) return std::nullopt;
    return rest;
}

bool is_container(const std::string& name) {
    std::string lower = ascii_lower(name);
    return std::find(kContainers.begin(), kContainers.end(), lower) != kContainers.end();
}

}  // namespace

// One hidden or skipped component is enough to refuse the path: src/node_modules/x fails because
// of its middle part.
bool folder_candidate(const fs::path& root, const fs::path& path) {
    auto rest = remainder_below(root, path);
    if (!rest) return false;
    return std::all_of(rest->begin(), rest->end(), plain_visible_name);
}

// Picks the folder that gets the credit for a file. Below a container such as src, it is the
// project one level down: src/app/main.c credits src/app. A file directly in the container, such
// as src/notes.txt, credits src, and Photos/trip/a.jpg credits Photos, which is no container.
std::optional<fs::path> credited_folder(const fs::path& home, const std::string& file) {
    if (!text::valid_utf8(file)) return std::nullopt;
    fs::path path(file);
    if (!folder_candidate(home, path)) return std::nullopt;
    auto rest = *remainder_below(home, path);
    // The last component is the file itself; a file directly in the home
    // folder counts for no folder.
    if (rest.size() < 2) return std::nullopt;
    const std::string& first = rest[0];
    if (is_container(first) && rest.size() >= 3) return home / first / rest[1];
    return home / first;
}

void record_folder_activity(FolderActivity& activity, const fs::path& home, const std::string& file, bool used,
                            double seconds) {
    auto folder = credited_folder(home, file);
    if (!folder) return;
    std::int64_t day = static_cast<std::int64_t>(seconds) / 86400;
    // A new entry starts at zero. Taking the maximum means many files on one day count no more
    // than the strongest: one used file and nine merely seen ones give 4, not 13.
    std::int64_t& weight = activity[folder->string()][day];
    weight = std::max(weight, used ? std::int64_t{4} : std::int64_t{1});
}

// Suggestions are on by default: a missing row, a null value or a failed read all answer true. Any
// stored text other than "true" switches them off.
bool folder_suggestions_enabled(store::Connection& db) {
    auto st = db.prepare("SELECT value FROM utility_settings WHERE key=?1");
    if (!st) return true;
    st->bind(1, "suggestFolders");
    auto row = st->step();
    if (!row || !*row || st->is_null(0)) return true;
    return st->text(0) == "true";
}

bool usable_folder(const fs::path& home, const fs::path& path) {
    if (!folder_candidate(home, path)) return false;
    std::error_code failed;
    fs::path canonical = fs::canonical(path, failed);
    // The path must already be in canonical form, so a link anywhere in it is refused. With a
    // canonical home, this keeps a link from leading to a folder elsewhere.
    if (failed || canonical != path) return false;
    return fs::is_directory(canonical, failed);
}

Result<std::vector<FolderSuggestion>> rank_folder_suggestions(store::Connection& db, const fs::path& home,
                                                              const FolderActivity& activity, std::int64_t now_s) {
    const std::int64_t today = now_s / 86400;
    std::map<std::string, std::int64_t> scores;
    for (const auto& [folder, days] : activity) {
        std::int64_t score = 0;
        for (const auto& [day, weight] : days) {
            // Days in the future count as today. With weight 4, today gives 4*90/3 = 120, a week
            // ago 360/10 = 36, and 30 days or more 360/33 = 10 in whole numbers.
            std::int64_t age = std::min(std::max(today - day, std::int64_t{0}), kDaysOfActivity);
            score += weight * 90 / (age + 3);
        }
        scores[folder] = score;
    }

    std::set<fs::path> excluded;
    {
        // A folder that is already a quicklink needs no suggestion, so pinning one removes it from
        // the list.
        auto st = db.prepare("SELECT target FROM quicklinks");
        if (!st) return std::move(st).error();
        while (true) {
            auto row = st->step();
            if (!row) return std::move(row).error();
            if (!*row) break;
            excluded.insert(fs::path(st->text(0)));
        }
    }
    {
        auto st = db.prepare("SELECT path,opens,last_opened,hidden FROM folder_choices");
        if (!st) return std::move(st).error();
        while (true) {
            auto row = st->step();
            if (!row) return std::move(row).error();
            if (!*row) break;
            std::string path = st->text(0);
            if (st->integer(3) != 0) {
                excluded.insert(fs::path(path));
                continue;
            }
            std::int64_t age = today - st->integer(2) / 86400;
            if (age >= kDaysOfOpenings || age < 0) continue;
            // Adds to the activity score, or starts one for a folder without recent files.
            // Openings beyond 12 add nothing: 12 openings with the last one today give 1440, while
            // 3 with the last one two days ago give 3*120/3 = 120.
            scores[path] += std::min(st->integer(1), std::int64_t{12}) * 120 / (age + 1);
        }
    }

    std::vector<std::pair<fs::path, std::int64_t>> order;
    order.reserve(scores.size());
    for (const auto& [path, score] : scores) order.emplace_back(fs::path(path), score);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        // Equal scores fall back to the path, so the order does not change between calls with the
        // same data.
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });

    auto keep = [&](const fs::path& path, bool starter, std::vector<FolderSuggestion>& out) {
        // The disk check is left until here, so it runs only for folders that are reached before
        // the list is full. A rejected folder takes no place, and the next one in order moves up.
        if (excluded.count(path) || !usable_folder(home, path)) return;
        std::string name = path.filename().string();
        if (!text::valid_utf8(name)) return;
        out.push_back({std::move(name), path.string(), starter});
    };
    std::vector<FolderSuggestion> kept;
    for (const auto& [path, score] : order) {
        if (kept.size() >= kMaxSuggestions) break;
        keep(path, false, kept);
    }
    // Starters appear only when no scored folder was kept, and they pass the same checks. Their
    // loop has no limit of its own; the six names just match kMaxSuggestions.
    if (kept.empty())
        for (auto starter : kStarters) keep(home / starter, true, kept);
    return kept;
}

Status hide_folder(store::Connection& db, const std::string& path) {
    // Hiding a known folder changes only the flag and keeps its opening counts. Hiding it twice
    // has no further effect.
    auto st = db.prepare("INSERT INTO folder_choices(path,hidden) VALUES(?1,1) ON CONFLICT(path) DO UPDATE SET hidden=1");
    if (!st) return std::move(st).error();
    st->bind(1, path);
    return st->run();
}

Status record_folder_open(store::Connection& db, const std::string& path, std::int64_t now_s) {
    // The first opening inserts a count of 1, and later ones raise it to at most 1000 and renew
    // the time. The hidden flag is not touched, so opening a hidden folder does not bring it back.
    auto st = db.prepare(
        "INSERT INTO folder_choices(path,opens,last_opened) VALUES(?1,1,?2) ON CONFLICT(path) DO UPDATE SET "
        "opens=MIN(opens+1,1000),last_opened=excluded.last_opened");
    if (!st) return std::move(st).error();
    st->bind_all(path, now_s);
    return st->run();
}

}  // namespace kova_desktop::utility::folders
