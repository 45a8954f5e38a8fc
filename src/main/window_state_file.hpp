#pragma once
// Saved window state: size, position and maximized state of the windows that
// keep theirs between runs, in ".window-state.json" under the config folder.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop {

inline constexpr const char* kWindowStateFile = ".window-state.json";

// True exactly for main, chat, launcher, workspace and downloads.
bool keeps_window_state(std::string_view label);

struct SavedWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const SavedWindow&) const = default;
};

using SavedWindows = std::map<std::string, SavedWindow>;

// Reads the file; a missing file is an empty map. Entries of other labels and
// entries that are not well formed are skipped; a file that is not JSON is
// an error (the caller starts from nothing and says so).
Result<SavedWindows> read_window_states(const std::filesystem::path& file);

// Writes every kept entry through a temporary file and a rename.
Status write_window_states(const std::filesystem::path& file, const SavedWindows& windows);

}  // namespace kova_desktop
