/*
 * Turns window frames into JSON and back. Both directions apply the same label filter, so an
 * unlisted label is dropped on reading as well as on writing. Reading tells a file it cannot use,
 * which is an error, from a single bad entry, which it skips while the others load. Writing builds
 * the complete object afresh and merges nothing from the file's earlier content.
 */
#include "main/window_state_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/durable_file.hpp"
#include "json/strict_json.hpp"

namespace kova_desktop {
namespace {

constexpr std::array<std::string_view, 5> kKeptLabels = {"main", "chat", "launcher", "workspace", "downloads"};
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Leaves `out` untouched unless the value is an integer within half the range of int. With a
// 32-bit int the upper bound is 1073741823, so x + width reaches at most 2147483646 and still
// fits.
bool read_int(const nlohmann::json& entry, const char* key, int& out) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return false;
    auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() / 2 || value > std::numeric_limits<int>::max() / 2) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

bool keeps_window_state(std::string_view label) {
    for (auto kept : kKeptLabels)
        if (label == kept) return true;
    return false;
}

Result<SavedWindows> read_window_states(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return SavedWindows{};
    // On failure file_size returns the largest value of its type, so an unknown size is refused
    // too; a file of exactly 1,048,576 bytes still passes.
    if (std::filesystem::file_size(file, ec) > kMaxFileBytes || ec)
        return Error("The saved window state is too large to read.");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error("The saved window state cannot be read.");
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse_strict(text.str());
    if (!parsed) return Error("The saved window state is not valid JSON: " + parsed.error().message);
    SavedWindows windows;
    if (!parsed->is_object()) return windows;
    for (const auto& [label, entry] : parsed->items()) {
        if (!keeps_window_state(label) || !entry.is_object()) continue;
        SavedWindow saved;
        // Negative positions are accepted, but a width or height of 0 drops the entry.
        if (!read_int(entry, "x", saved.x) || !read_int(entry, "y", saved.y) || !read_int(entry, "width", saved.width) ||
            !read_int(entry, "height", saved.height) || saved.width <= 0 || saved.height <= 0)
            continue;
        // A missing or non-boolean flag counts as false and keeps the entry, unlike a bad
        // coordinate.
        auto maximized = entry.find("maximized");
        saved.maximized = maximized != entry.end() && maximized->is_boolean() && maximized->get<bool>();
        windows.emplace(label, saved);
    }
    return windows;
}

Status write_window_states(const std::filesystem::path& file, const SavedWindows& windows) {
    // Starting from an object makes an empty map come out as {} and not as null.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [label, saved] : windows) {
        if (!keeps_window_state(label)) continue;
        out[label] = {{"x", saved.x}, {"y", saved.y}, {"width", saved.width}, {"height", saved.height},
                      {"maximized", saved.maximized}};
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return Error("Could not create " + file.parent_path().string() + ": " + ec.message());
    // The file only mirrors window frames and is written whole each time, so
    // replacing it is what we want.
    auto written = write_file_durably(file, out.dump(2) + "\n", ExistingFile::replace);
    if (!written) return Error("Could not write the saved window state: " + written.error().message);
    return {};
}

}  // namespace kova_desktop
