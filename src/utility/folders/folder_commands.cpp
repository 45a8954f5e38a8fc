// Folder suggestions of the launcher's Quicklinks page: the list, opening,
// pinning or hiding a folder, and the switch. The store lock is never held
// while the recent-activity scan or the opener runs, so the switch is read
// again after each of them.

#include <cstdlib>

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/clock.hpp"
#include "utility/folders/folder_ranking.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/quicklinks/quicklinks.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;
using utility::UtilityState;
using utility::folders::FolderActivity;
using utility::folders::FolderSuggestion;

enum class FolderAction { open, pin, hide };
constexpr std::string_view kActionNames[] = {"open", "pin", "hide"};
// json::words receives only this array, so the words must stay in the order of the enumerators: a
// new action needs its word at the same position.
constexpr auto describe(json::Tag<FolderAction>) { return json::words<FolderAction>("FolderAction", kActionNames); }

struct FolderInput {
    std::string path;
    FolderAction action = FolderAction::open;
};
constexpr auto describe(json::Tag<FolderInput>) {
    return json::record<FolderInput>("FolderInput", json::field("path", &FolderInput::path),
                                     json::field("action", &FolderInput::action));
}

struct ActionArgs {
    FolderInput input;
};
constexpr auto describe(json::Tag<ActionArgs>) {
    return json::arguments<ActionArgs>(json::field("input", &ActionArgs::input));
}

struct SwitchArgs {
    bool enabled = true;
};
constexpr auto describe(json::Tag<SwitchArgs>) {
    return json::arguments<SwitchArgs>(json::field("enabled", &SwitchArgs::enabled));
}

// Refuses a call from any window other than the launcher. Each command here runs it first, before
// touching the store or starting a task.
Status launcher_only(CommandContext& call) {
    if (call.window_label() != utility::kLauncherLabel) return Error("Open Quicklinks in the launcher");
    return {};
}

// The launcher is on and the setting does not switch suggestions off.
Result<bool> suggestions_enabled(App& app) {
    auto* state = app.state<UtilityState>();
    auto db = state->store.lock();
    if (!db) return Error("Utility storage lock");
    return state->launcher_enabled.load(std::memory_order_relaxed) && utility::folders::folder_suggestions_enabled(**db);
}

// Resolves links in HOME, because usable_folder accepts only paths equal to their canonical form.
// With a home reached through a link, each folder built on it would be rejected.
Result<fs::path> canonical_home() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return Error("There is no home folder.");
    std::error_code failed;
    fs::path canonical = fs::canonical(home, failed);
    if (failed) return Error(failed.message());
    return canonical;
}

// The folders directly below the home folder that may hold suggestions,
// by their own entry type so that links are not followed.
Result<std::vector<fs::path>> scan_folders(const fs::path& home) {
    std::error_code failed;
    fs::directory_iterator entries(home, failed);
    if (failed) return Error(failed.message());
    std::vector<fs::path> folders;
    for (const auto& entry : entries) {
        std::error_code kind_failed;
        // An entry whose type cannot be read does not come back as a directory, so it is skipped
        // without ending the scan.
        if (entry.symlink_status(kind_failed).type() != fs::file_type::directory) continue;
        if (entry.path().string().find('\0') != std::string::npos) continue;
        if (utility::folders::folder_candidate(home, entry.path())) folders.push_back(entry.path());
    }
    return folders;
}

OrderedJson disabled_answer() {
    OrderedJson out = OrderedJson::object();
    out["enabled"] = false;
    out["unavailable"] = false;
    out["folders"] = OrderedJson::array();
    return out;
}

// Reads the switch, scans without the lock, then locks and reads the switch again before ranking.
// If it went off during the scan, the activity gathered is discarded and the answer is the same as
// for a switch that was off from the start.
Result<OrderedJson> build_suggestions(App& app) {
    if (!KOVA_TRY(suggestions_enabled(app))) return disabled_answer();
    fs::path home = KOVA_TRY(canonical_home());

    FolderActivity activity;
    // Stays false when the home folder cannot be listed, when the platform offers no recent-files
    // source, or when the scan itself reports failure. None of these is an error for the caller:
    // ranking still runs on the stored openings and whatever activity was recorded, and the answer
    // carries "unavailable": true.
    bool ok = false;
    if (auto folders = scan_folders(home); folders) {
        auto& recent = app.platform().recent_files;
        if (recent) {
            ok = recent->scan(*folders, static_cast<double>(utility::now_ms() / 1000),
                              [&](const std::string& path, bool used, double seconds) {
                                  // Fills the local activity map through a reference, so the
                                  // callback must not be called after scan has returned.
                                  utility::folders::record_folder_activity(activity, home, path, used, seconds);
                              });
        }
    }

    auto* state = app.state<UtilityState>();
    auto db = state->store.lock();
    if (!db) return Error("Utility storage lock");
    // The lock taken here is held through the ranking, so the switch and the rows that are ranked
    // are read under the same lock.
    if (!state->launcher_enabled.load(std::memory_order_relaxed) || !utility::folders::folder_suggestions_enabled(**db))
        return disabled_answer();
    auto list = KOVA_TRY(utility::folders::rank_folder_suggestions(**db, home, activity, utility::now_ms() / 1000));
    OrderedJson out = OrderedJson::object();
    out["enabled"] = true;
    out["unavailable"] = !ok;
    out["folders"] = OrderedJson::array();
    for (auto& folder : list) {
        OrderedJson row = OrderedJson::object();
        row["name"] = std::move(folder.name);
        row["path"] = std::move(folder.path);
        row["starter"] = folder.starter;
        out["folders"].push_back(std::move(row));
    }
    return out;
}

// Checks the path before taking the lock, then splits by action: pin and hide finish with one
// store write under the lock, while open leaves the block, calls the opener unlocked and locks
// again to count the opening. The path comes from the caller, so it is tested again here even if
// it was once suggested.
Status run_action(App& app, const FolderInput& input) {
    fs::path home = KOVA_TRY(canonical_home());
    // Refuses a folder that was removed, replaced by a link or lies outside the home folder, for
    // pin and hide as well as for open.
    if (!utility::folders::usable_folder(home, input.path)) return Error("This folder is no longer available");
    if (!utility::text::valid_utf8(input.path)) return Error("Invalid folder path");
    auto* state = app.state<UtilityState>();
    {
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        if (!state->launcher_enabled.load(std::memory_order_relaxed) || !utility::folders::folder_suggestions_enabled(**db))
            return Error("Folder suggestions are off");
        if (input.action == FolderAction::pin) return utility::insert_quicklink_if_new(**db, input.path);
        if (input.action == FolderAction::hide) return utility::folders::hide_folder(**db, input.path);
    }
    auto& opener = app.platform().opener;
    // A missing opener and a failed opening give the same error, and both return before anything
    // is counted or remembered.
    if (!opener || !opener->open(input.path)) return Error("Finder could not open this folder");
    {
        // Counted only once the folder opened, and only while suggestions are on.
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        if (state->launcher_enabled.load(std::memory_order_relaxed) && utility::folders::folder_suggestions_enabled(**db))
            KOVA_TRY(utility::folders::record_folder_open(**db, input.path, utility::now_ms() / 1000));
    }
    // Reached even if suggestions were switched off while the folder was opening, since that only
    // skips the count above. The block has ended by now, so the store lock is no longer held.
    utility::recents::remember_recent_item(app, input.path, false);
    // run_action works on the blocking pool, so hiding the launcher is passed to the main thread.
    // If that fails, the command reports an error although the folder is already open and counted.
    KOVA_TRY(utility::capture::on_main_thread<std::monostate>(
        app,
        [&app]() -> Result<std::monostate> {
            KOVA_TRY(utility::hide_launcher(app));
            return std::monostate{};
        },
        "Folder action was interrupted."));
    return {};
}

CommandOutcome utility_folder_suggestions(CommandContext& call) {
    KOVA_TRY(launcher_only(call));
    // The checks above need the call itself. The task on the pool captures only the app, because
    // listing folders and scanning for recent files can take long.
    App& app = call.app();
    return KOVA_TRY(utility::capture::on_blocking_pool<OrderedJson>(
        app, [&app]() { return build_suggestions(app); }, "Finding folders was interrupted."));
}

CommandOutcome utility_folder_suggestion_action(CommandContext& call, const ActionArgs& args) {
    KOVA_TRY(launcher_only(call));
    App& app = call.app();
    KOVA_TRY(utility::capture::on_blocking_pool<std::monostate>(
        app,
        [&app, input = args.input]() -> Result<std::monostate> {
            KOVA_TRY(run_action(app, input));
            return std::monostate{};
        },
        "Folder action was interrupted."));
    return Json(nullptr);
}

// Works while the launcher is disabled; nothing else hears of the change.
CommandOutcome utility_folder_suggestions_set_enabled(CommandContext& call, const SwitchArgs& args) {
    KOVA_TRY(launcher_only(call));
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    // Stored as a word because folder_suggestions_enabled compares the text with "true". Until
    // this row is first written, suggestions count as on.
    KOVA_TRY(utility::write_setting(**db, "suggestFolders", args.enabled ? "true" : "false"));
    return Json(nullptr);
}

}  // namespace

// The two commands that hand work to the blocking pool and wait for its result are registered as
// Runs::task. The switch does a single short store write and is registered as Runs::main.
std::vector<CommandSpec> features::folders() {
    return {
        command("utility_folder_suggestion_action", Runs::task, &utility_folder_suggestion_action),
        command("utility_folder_suggestions", Runs::task, &utility_folder_suggestions),
        command("utility_folder_suggestions_set_enabled", Runs::main, &utility_folder_suggestions_set_enabled),
    };
}

}  // namespace kova_desktop
