#pragma once
// The capture folder and the capture preferences: the chosen folder and the
// delivery destination, kept as one JSON text under `screenshotPreferences`;
// the folder's resolution, creation and checks; the wording of write
// failures in it; and a saved capture put on the clipboard as a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/capture/destination.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kOutOfSpace =
    "The capture folder is out of space. Choose another folder or free up space.";

struct Preferences {
    // The folder the user chose (absolute); none: the default folder.
    std::optional<std::string> folder;
    // A missing destination reads as the clipboard.
    Destination destination = LocalDestination{};

    bool cloud_destination() const { return !std::holds_alternative<LocalDestination>(destination); }
};

// Reads the text as stored; "Screenshot preferences could not be read." when
// it is not a preferences object.
Result<Preferences> parse_preferences(std::string_view text);
std::string serialize_preferences(const Preferences& preferences);

Result<Preferences> read_screenshot_preferences(store::Connection& db);
Result<Preferences> load_capture_settings(App& app);
// The chosen folder, or "Kova Captures" in the pictures folder.
Result<std::filesystem::path> resolve_capture_folder(App& app, const Preferences& preferences);
// Creates the folder (private to the user) when allowed, then checks that it
// is a directory.
Status ensure_capture_folder(const std::filesystem::path& folder, bool may_create);
// "The capture folder is out of space…" for a full disk or quota, otherwise
// the sentence, ". " and the error's text.
std::string capture_folder_error(std::string_view sentence, int error_number);
Status store_capture_folder(App& app, const std::string& folder);

// The local path of a folder the dialog chose: a file address with no host
// or "localhost" (percent-decoded), or an absolute path. "Choose a local
// folder." for anything else.
Result<std::string> local_folder_path(std::string_view location);

// "file://" and the percent-encoded absolute path.
Result<std::string> file_address(const std::filesystem::path& path);
// Puts the saved file on the clipboard as a copied file (from any thread
// but the main thread, which it waits for).
Status copy_captured_file(App& app, const std::filesystem::path& path);

}  // namespace kova_desktop::utility::capture
