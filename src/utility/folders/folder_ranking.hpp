#pragma once
// Which folders of the home folder the launcher suggests: the checks that
// keep build output, hidden folders and bundles out, the crediting of recent
// file activity to a folder, and the score that mixes that activity with
// the folders opened from the suggestions (table folder_choices). The
// caller holds the store lock for every function that takes a connection.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::folders {

struct FolderSuggestion {
    std::string name;
    std::string path;
    bool starter = false;
};

// Folder path → whole days since 1970 (UTC) → weight: 4 when a file there
// was used that day, else 1 (content changes only).
using FolderActivity = std::map<std::string, std::map<std::int64_t, std::int64_t>>;

// `path` lies strictly below `root` and every component below it is a plain,
// visible name that is neither build output, a cache, a library nor a bundle.
bool folder_candidate(const std::filesystem::path& root, const std::filesystem::path& path);

// The folder a reported file counts for: home/first, or home/first/second
// when first is a container folder such as Documents or src; nothing for a
// file directly in the home folder or one that fails the folder check.
std::optional<std::filesystem::path> credited_folder(const std::filesystem::path& home, const std::string& file);

// Adds one reported file to the activity map.
void record_folder_activity(FolderActivity& activity, const std::filesystem::path& home, const std::string& file,
                            bool used, double seconds);

// True when no setting is stored (or it is NULL) or it is exactly "true".
bool folder_suggestions_enabled(store::Connection& db);

// At most six suggestions, best first; the starter folders when nothing
// scored qualifies.
Result<std::vector<FolderSuggestion>> rank_folder_suggestions(store::Connection& db,
                                                              const std::filesystem::path& home,
                                                              const FolderActivity& activity, std::int64_t now_s);

// Whether a folder may be listed or acted on: a candidate below the home
// folder, already in its canonical form, and a directory.
bool usable_folder(const std::filesystem::path& home, const std::filesystem::path& path);

Status hide_folder(store::Connection& db, const std::string& path);
// Counts one opening (at most 1000) at `now_s`.
Status record_folder_open(store::Connection& db, const std::string& path, std::int64_t now_s);

}  // namespace kova_desktop::utility::folders
