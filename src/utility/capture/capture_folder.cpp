/*
 * Turns the stored preferences text into the folder a capture is written to, and converts between
 * paths and file addresses. Reading goes through parse_preferences, which refuses the whole text
 * when one part is wrong; resolve_capture_folder then picks the path and ensure_capture_folder
 * checks it on disk. A new folder choice is written over a fresh read of the same text, so the
 * destination beside it survives.
 */
#include "utility/capture/capture_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "json/strict_json.hpp"
#include "main/app.hpp"
#include "main/main_step.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::string_view kUnreadable = "Screenshot preferences could not be read.";
constexpr std::string_view kSettingsUnavailable = "Settings unavailable.";
constexpr std::string_view kPreferencesKey = "screenshotPreferences";

}  // namespace

Result<Preferences> parse_preferences(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed || !parsed->is_object()) return Error(std::string(kUnreadable));
    Preferences preferences;
    // A null folder counts as none, which is also how serialize_preferences writes it, so the
    // default choice survives being stored and read again.
    if (auto it = parsed->find("folder"); it != parsed->end() && !it->is_null()) {
        // A relative folder would depend on where the program was started.
        if (!it->is_string() || !std::filesystem::path(it->get<std::string>()).is_absolute())
            return Error(std::string(kUnreadable));
        preferences.folder = it->get<std::string>();
    }
    if (auto it = parsed->find("destination"); it != parsed->end())
    {
        auto destination = read_destination(*it);
        if (!destination) return Error(std::string(kUnreadable));
        preferences.destination = std::move(destination).value();
    }
    return preferences;
}

std::string serialize_preferences(const Preferences& preferences) {
    nlohmann::ordered_json out;
    out["folder"] = preferences.folder ? nlohmann::ordered_json(*preferences.folder) : nlohmann::ordered_json(nullptr);
    out["destination"] = destination_json(preferences.destination);
    return out.dump();
}

Result<Preferences> read_screenshot_preferences(store::Connection& db) {
    return parse_preferences(read_setting(db, kPreferencesKey, "{}"));
}

Result<Preferences> load_capture_settings(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error(std::string(kSettingsUnavailable));
    auto db = state->store.lock();
    if (!db) return Error(std::string(kSettingsUnavailable));
    return read_screenshot_preferences(**db);
}

Result<std::filesystem::path> resolve_capture_folder(App& app, const Preferences& preferences) {
    // A chosen folder is answered without touching the disk; whether it exists is left to
    // ensure_capture_folder.
    if (preferences.folder) return std::filesystem::path(*preferences.folder);
    auto* service = app.state<CaptureService>();
    auto pictures = service ? service->tools().pictures_folder() : std::nullopt;
    if (!pictures) return Error("Choose a folder for captures.");
    return *pictures / "Kova Captures";
}

std::string capture_folder_error(std::string_view sentence, int error_number) {
    if (error_number == ENOSPC || error_number == EDQUOT) return std::string(kOutOfSpace);
    return std::string(sentence) + ". " + std::strerror(error_number);
}

Status ensure_capture_folder(const std::filesystem::path& folder, bool may_create) {
    if (may_create) {
        // Captures show the user's screen: every folder made here is private
        // to the user; folders that exist already keep their permissions.
        std::vector<std::filesystem::path> missing;
        std::error_code probe;
        // Walks up from the folder to the first ancestor that exists, so missing lists the deepest
        // path first. symlink_status does not follow links: a dangling link counts as existing, no
        // mkdir is tried on it, and the directory check below refuses it.
        for (auto p = folder; !p.empty() && !std::filesystem::exists(std::filesystem::symlink_status(p, probe));
             p = p.parent_path()) {
            missing.push_back(p);
            // The root is its own parent; without this stop the walk could not end there.
            if (p == p.parent_path()) break;
        }
        // Parents are made before children: for /a/b/c with only /a present, missing holds /a/b/c
        // and /a/b, and the reverse walk makes /a/b first. EEXIST is accepted because another
        // process may have made the folder since the probe.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
                return Error(capture_folder_error("Could not create the capture folder", errno));
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return Error("Your capture folder is unavailable. Reconnect it or choose another folder.");
    return {};
}

Status store_capture_folder(App& app, const std::string& folder) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error(std::string(kSettingsUnavailable));
    auto db = state->store.lock();
    if (!db) return Error(std::string(kSettingsUnavailable));
    // Preferences that cannot be read end the call here, before anything is written over them.
    Preferences preferences = KOVA_TRY(read_screenshot_preferences(**db));
    preferences.folder = folder;
    return write_setting(**db, kPreferencesKey, serialize_preferences(preferences));
}

Result<std::string> local_folder_path(std::string_view location) {
    const Error not_local("Choose a local folder.");
    std::string_view encoded;
    if (location.rfind("file://", 0) == 0) {
        std::string_view rest = location.substr(7);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return not_local;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return not_local;
        encoded = rest.substr(slash);
        // A bare ? or # starts a query or fragment in an address; as part of a folder's name they
        // come as %3F and %23.
        if (encoded.find_first_of("?#") != std::string_view::npos) return not_local;
    } else if (!location.empty() && location.front() == '/') {
        // A plain path is not percent-decoded: %20 in it stays three characters of the name.
        return std::string(location);
    } else {
        return not_local;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Both digits must lie inside the text, so a cut-off %4 or a %zz refuses the whole
        // address. %20 gives 2 * 16 + 0 = 32, a space.
        int high = i + 2 < encoded.size() ? digit(encoded[i + 1]) : -1;
        int low = i + 2 < encoded.size() ? digit(encoded[i + 2]) : -1;
        if (high < 0 || low < 0) return not_local;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Preferences are JSON text: a folder name that is not valid text, or
    // that hides a NUL, cannot be kept.
    if (path.find('\0') != std::string::npos || !text::valid_utf8(path))
        return Error("Choose a folder whose name is valid text.");
    return path;
}

Result<std::string> file_address(const std::filesystem::path& path) {
    if (!path.is_absolute()) return Error("Invalid capture path.");
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes. The byte must
    // be unsigned: as a signed char, values from 0x80 up would be negative and index outside hex.
    // A space, 0x20, splits into 2 and 0 and becomes %20.
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Status copy_captured_file(App& app, const std::filesystem::path& path) {
    std::string address = KOVA_TRY(file_address(path));
    auto* service = app.state<CaptureService>();
    if (!service) return Error("Could not copy the captured file.");
    const auto loop_end = loop_end_of(app);
    auto copied = runtime::run_on_main(
        app.runtime().main(), kMainStepLimit,
        [service, address] { return service->tools().copy_file_to_clipboard(address).ok(); }, &loop_end);
    // Two layers can fail: the step on the main thread may not have been carried out, or it ran
    // and the clipboard refused the file.
    if (!copied || !*copied) return Error("Could not copy the captured file.");
    return {};
}

}  // namespace kova_desktop::utility::capture
