#pragma once
// What the updates window shows about the offered release and the releases
// between it and the installed one, read from the update manifest.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/semver.hpp"

namespace kova_desktop::updates {

using config::SemVer;

struct Screenshot {
    std::string asset;
    std::string alt;
    std::optional<std::string> poster;
    std::optional<std::string> demo;
    std::optional<std::string> video;
};

struct Highlight {
    std::string feature;
    std::string benefit;
    std::string detail;
    std::optional<Screenshot> screenshot;
};

struct ReleaseEntry {
    std::string version;
    std::vector<std::string> notes;
    std::map<std::string, Highlight> highlights;  // note text -> highlight
};

struct ReleaseNotes {
    std::string version;
    std::optional<std::int64_t> published_at;
    bool is_upgrade = false;
    bool has_history = false;
    std::vector<ReleaseEntry> groups;  // highest version first
};

// Whether the highlight of `note` in the history element at `index` repeated
// one of its own members (such a highlight is unreadable).
using HighlightRepeats = std::function<bool(std::size_t index, std::string_view note)>;

ReleaseNotes parse_release_history(const SemVer& installed, const SemVer& offered,
                                   const std::optional<std::string>& notes_text,
                                   std::optional<std::int64_t> published_at,
                                   const nlohmann::json* release_history, const HighlightRepeats& repeats = {});

// The JSON form the front end reads; keys in a fixed order.
nlohmann::ordered_json to_json(const ReleaseNotes& notes);

}  // namespace kova_desktop::updates
