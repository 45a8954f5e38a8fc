/*
 * Turns the manifest's release history into the list of versions shown for an offered release, and
 * that list into JSON for the front end. Each usable history element becomes an entry in a map
 * sorted by version, which is then walked backwards to put the highest first. Highlights are tied
 * to notes by the note's exact text, so trimming and marker removal decide whether a highlight is
 * found. Malformed parts are dropped one by one rather than failing the whole result.
 */
#include "updates/release_notes.hpp"

#include <algorithm>
#include <string_view>

namespace kova_desktop::updates {
namespace {

using Json = nlohmann::json;

std::string_view trim(std::string_view s) {
    // Unicode white space around notes is in practice ASCII blanks, tabs and
    // line ends; the manifest is written by our own release tooling.
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = s.find_first_not_of(blanks);
    // For a text of blanks only, first is npos, and substr would throw on it.
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// A missing or non-array "notes" gives an empty list, and items that are blank or not strings are
// skipped. The trimmed text later serves as the key into the element's highlights.
std::vector<std::string> notes_of(const Json& element) {
    std::vector<std::string> notes;
    auto it = element.find("notes");
    if (it == element.end() || !it->is_array()) return notes;
    for (const auto& item : *it) {
        if (!item.is_string()) continue;
        auto text = trim(item.get_ref<const std::string&>());
        if (!text.empty()) notes.emplace_back(text);
    }
    return notes;
}

// Splits free text into notes, one per non-blank line, without list markers. For example, "-
// Faster start\r\n\n* Fixes" gives "Faster start" and "Fixes". The views point into the caller's
// text until emplace_back copies them.
std::vector<std::string> lines_of_notes_text(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        // At most one marker is removed, so "- * x" becomes "* x".
        for (std::string_view marker : {"- ", "* ", "\u2022 "}) {
            if (line.starts_with(marker)) {
                line = trim(line.substr(marker.size()));
                break;
            }
        }
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

// Returns a pointer into the object itself, or null when the member is missing or not a string.
// The pointer is good only while the object lives unchanged.
const std::string* text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Accepts two forms: the array [asset, alt], or an object where both of these are required and
// poster, demo and video are optional. An optional member of the wrong type counts as absent.
std::optional<Screenshot> read_screenshot(const Json& value) {
    if (value.is_array()) {
        if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) return std::nullopt;
        return Screenshot{value[0].get<std::string>(), value[1].get<std::string>(), {}, {}, {}};
    }
    if (!value.is_object()) return std::nullopt;
    auto asset = text_member(value, "asset");
    auto alt = text_member(value, "alt");
    if (!asset || !alt) return std::nullopt;
    Screenshot shot{*asset, *alt, {}, {}, {}};
    if (auto v = text_member(value, "poster")) shot.poster = *v;
    if (auto v = text_member(value, "demo")) shot.demo = *v;
    if (auto v = text_member(value, "video")) shot.video = *v;
    return shot;
}

// Accepts the array [feature, benefit, detail] or an object with those members. All three must be
// present and hold more than blanks; the texts are stored untrimmed. Only the object form can
// carry a screenshot.
std::optional<Highlight> read_highlight(const Json& value) {
    Highlight highlight;
    if (value.is_array()) {
        if (value.size() != 3 || !std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); }))
            return std::nullopt;
        highlight = {value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<std::string>(), {}};
    } else if (value.is_object()) {
        auto feature = text_member(value, "feature");
        auto benefit = text_member(value, "benefit");
        auto detail = text_member(value, "detail");
        if (!feature || !benefit || !detail) return std::nullopt;
        highlight = {*feature, *benefit, *detail, {}};
        // An unreadable screenshot leaves this empty but does not reject the highlight.
        if (auto it = value.find("screenshot"); it != value.end()) highlight.screenshot = read_screenshot(*it);
    } else {
        return std::nullopt;
    }
    if (trim(highlight.feature).empty() || trim(highlight.benefit).empty() || trim(highlight.detail).empty())
        return std::nullopt;
    return highlight;
}

// What is kept of a history element until the groups are built. highlights points into the
// caller's JSON, which must outlive the map. index is the element's place in the original array,
// which the repeats callback expects.
struct Collected {
    std::vector<std::string> notes;
    const Json* highlights = nullptr;
    std::size_t index = 0;
};

}  // namespace

ReleaseNotes parse_release_history(const SemVer& installed, const SemVer& offered,
                                   const std::optional<std::string>& notes_text,
                                   std::optional<std::int64_t> published_at, const Json* release_history,
                                   const HighlightRepeats& repeats) {
    ReleaseNotes out;
    out.is_upgrade = offered > installed;
    out.has_history = release_history && release_history->is_array() && !release_history->empty();

    std::map<SemVer, Collected> entries;
    if (release_history && release_history->is_array()) {
        for (std::size_t index = 0; index < release_history->size(); ++index) {
            const Json& element = (*release_history)[index];
            const std::string* version_text = element.is_object() ? text_member(element, "version") : nullptr;
            auto version = version_text ? SemVer::parse(*version_text) : Result<SemVer>(Error("no version"));
            if (!version) {
                // One element without a readable version clears the flag for the whole history,
                // yet the other elements are still collected.
                out.has_history = false;
                continue;
            }
            if (*version > offered) continue;
            if (out.is_upgrade && *version <= installed) continue;
            // When a version occurs twice, the first element wins.
            if (entries.contains(*version)) continue;
            Collected collected{notes_of(element), nullptr, index};
            if (auto it = element.find("highlights"); it != element.end() && it->is_object())
                collected.highlights = &*it;
            entries.emplace(*version, std::move(collected));
        }
    }
    // operator[] adds an empty entry if the history lacks the offered version, so the result has
    // at least one group.
    auto& offered_entry = entries[offered];

    if (notes_text) {
        auto trimmed = trim(*notes_text);
        // The release's own notes replace those from the history, but highlights found there
        // remain and are matched against the new lines. A text that is only the program's name and
        // version says nothing and is ignored.
        if (!trimmed.empty() && trimmed != "Kova " + offered.text()) offered_entry.notes = lines_of_notes_text(trimmed);
    }

    out.version = offered.text();
    out.published_at = published_at;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        ReleaseEntry entry{it->first.text(), it->second.notes, {}};
        if (const Json* highlights = it->second.highlights) {
            for (const auto& note : entry.notes) {
                auto member = highlights->find(note);
                if (member == highlights->end()) continue;
                // Uses the index in the manifest's array, not the position in the sorted map,
                // because skipped elements would shift the latter.
                if (repeats && repeats(it->second.index, note)) continue;
                if (auto highlight = read_highlight(*member)) entry.highlights.emplace(note, std::move(*highlight));
            }
        }
        out.groups.push_back(std::move(entry));
    }
    return out;
}

nlohmann::ordered_json to_json(const ReleaseNotes& notes) {
    using OJ = nlohmann::ordered_json;
    // Starts as an array so that an empty list is written as [] and not as null.
    OJ groups = OJ::array();
    for (const auto& entry : notes.groups) {
        OJ group = {{"version", entry.version}, {"notes", entry.notes}};
        if (!entry.highlights.empty()) {
            OJ highlights = OJ::object();
            // In note order, so the front end lists them as the notes read.
            for (const auto& note : entry.notes) {
                auto it = entry.highlights.find(note);
                // The same note text may occur twice in the list, but an object can hold it as a
                // key only once.
                if (it == entry.highlights.end() || highlights.contains(note)) continue;
                const Highlight& h = it->second;
                OJ item = {{"feature", h.feature}, {"benefit", h.benefit}, {"detail", h.detail}};
                if (h.screenshot) {
                    OJ shot = {{"asset", h.screenshot->asset}, {"alt", h.screenshot->alt}};
                    if (h.screenshot->poster) shot["poster"] = *h.screenshot->poster;
                    if (h.screenshot->demo) shot["demo"] = *h.screenshot->demo;
                    if (h.screenshot->video) shot["video"] = *h.screenshot->video;
                    item["screenshot"] = std::move(shot);
                }
                highlights[note] = std::move(item);
            }
            group["highlights"] = std::move(highlights);
        }
        groups.push_back(std::move(group));
    }
    OJ out;
    out["version"] = notes.version;
    out["publishedAt"] = notes.published_at ? OJ(*notes.published_at) : OJ(nullptr);
    out["isUpgrade"] = notes.is_upgrade;
    out["hasHistory"] = notes.has_history;
    out["groups"] = std::move(groups);
    return out;
}

}  // namespace kova_desktop::updates
