/*
 * Builds the settings record of the launcher and applies changes to it. load_settings merges
 * stored settings with live state, such as shortcut errors and the current icon style.
 * update_settings checks the input, then changes shortcuts, windows and the start at login, and
 * only after that writes the store and the flags in memory. It ends by building a fresh record
 * through load_settings and announcing the change. Where the store and Caffeinate locks are held
 * together, the store is taken first, and new code must keep that order.
 */
#include "utility/settings/launcher_settings.hpp"

#include <cstdio>

#include "json/strict_json.hpp"
#include "main/app.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/caffeinate/caffeinate_service.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/clipboard/pasting.hpp"
#include "utility/clipboard/watcher.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/status_item/start_at_login.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/shortcuts/catalog.hpp"
#include "utility/shortcuts/global_shortcuts.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Stored form of a flag. load_settings compares with "true", so any other text reads as false.
const char* flag_text(bool value) { return value ? "true" : "false"; }

}  // namespace

Result<OrderedJson> load_settings(App& app) {
    auto* state = app.state<UtilityState>();
    auto db = state->store.lock();
    if (!db) return Error("Utility storage lock");

    Json launcher_error = nullptr;
    Json shortcut_error = nullptr;
    {
        auto registry = state->shortcuts.lock();
        if (!registry) return Error("Shortcut lock");
        std::string joined;
        // The errors of all pages are joined with spaces, and the root page's error is also
        // reported alone. Without errors both values stay null.
        for (const auto& [page, error] : (*registry)->errors) {
            if (!joined.empty()) joined += " ";
            joined += error;
        }
        if (!joined.empty()) shortcut_error = joined;
        auto root = (*registry)->errors.find(LauncherPage::root);
        if (root != (*registry)->errors.end()) launcher_error = root->second;
    }
    IconStyle icon_style;
    {
        auto caffeinate = state->caffeinate.lock();
        if (!caffeinate) return Error("Caffeinate lock");
        icon_style = (*caffeinate)->icon_style;
    }

    store::Connection& conn = **db;
    std::string travel = read_setting(conn, "calendarTravelMode", "walking");
    std::string app_sort = read_setting(conn, "appSort", "openCount");
    auto chords = shortcut_chords(conn);
    bool prompted = read_setting(conn, "clipboardSetupPrompted", "false") == "true";

    // The record shows the folder that contains the clipboard folder. A path that is its own
    // parent, such as "/", has none and is refused.
    auto folder = state->clipboard_folder;
    if (!folder.has_parent_path() || folder.parent_path() == folder) return Error("Clipboard storage unavailable");
    // Dumping with `replace` turns bytes that are not valid UTF-8 into U+FFFD, and parsing gives
    // plain text back. Without this round trip, a later dump of the record with the default error
    // handler would throw on such a path.
    std::string storage = Json(folder.parent_path().string()).dump(-1, ' ', false, Json::error_handler_t::replace);
    storage = Json::parse(storage).get<std::string>();

    OrderedJson shortcuts = OrderedJson::object();
    for (const auto& [id, chord] : chords) shortcuts[id] = chord;

    OrderedJson out = OrderedJson::object();
    out["calendarTravelMode"] = travel;
    out["caffeinateIconStyle"] = std::string(icon_style_name(icon_style));
    out["launcherEnabled"] = state->launcher_enabled.load(std::memory_order_relaxed);
    out["appSort"] = app_sort;
    out["shortcuts"] = std::move(shortcuts);
    out["retentionDays"] = kClipboardRetentionDays;
    out["maxBytes"] = kClipboardMaxBytes;
    out["capturePaused"] = state->capture_paused.load(std::memory_order_relaxed);
    out["clipboardSetupPrompted"] = prompted;
    out["clipboardStoragePath"] = storage;
    out["pasteAvailable"] = paste_available(app);
    out["launcherShortcutError"] = launcher_error;
    out["shortcutError"] = shortcut_error;
    out["launchAtLogin"] = launch_at_login(app);
    return out;
}

Result<OrderedJson> update_settings(App& app, const UpdateSettings& input) {
    // Static because `shortcuts` may refer to it, and empty so that the loops below do nothing
    // when no shortcuts are given.
    static const std::map<std::string, std::string> kNoShortcuts;
    const auto& shortcuts = input.shortcuts ? *input.shortcuts : kNoShortcuts;
    if (input.app_sort && *input.app_sort != "alphabetical" && *input.app_sort != "openCount")
        return Error("Unknown app sort order");

    auto* state = app.state<UtilityState>();
    auto* global = app.state<GlobalShortcuts>();

    // Validation sees the stored chords with the new ones laid over them, so an edit is checked
    // together with the shortcuts it leaves alone. The lock ends with the block and is not held
    // while shortcuts and windows change.
    std::map<std::string, std::string> merged;
    {
        auto db = state->store.lock();
        if (!db) return Error("Settings lock");
        merged = shortcut_chords(**db);
        for (const auto& [id, chord] : shortcuts) merged[id] = chord;
        if (!shortcuts.empty()) KOVA_TRY(validate_shortcut(merged));
    }

    // Only bindings tied to a launcher page need registering; the other chords are just stored.
    std::map<LauncherPage, std::string> global_changes;
    for (const auto& [id, chord] : shortcuts) {
        const Binding* binding = find_binding(id);
        if (binding && binding->global) global_changes[*binding->global] = chord;
    }

    const bool was_on = state->launcher_enabled.load(std::memory_order_relaxed);
    // An absent value keeps the current state. was_on is read before the flag changes and later
    // tells turning on from staying on.
    const bool turn_on = input.launcher_enabled.value_or(was_on);
    if (!turn_on) {
        // Runs even when the launcher was already off. A failure here returns before
        // launcherEnabled is written.
        KOVA_TRY(global->release_global_shortcuts(app));
        capture::cancel_capture(app);
        KOVA_TRY(hide_launcher(app));
        (void)app.windows().close("launcher");
        (void)app.windows().close("chat");
        chat::stop_all_chat_streams(app);
    } else {
        auto recording = state->recording.lock();
        if (!recording) return Error("Shortcut lock");
        // While `recording` holds a value nothing is registered here, though the new chords are
        // still stored below.
        if (!(*recording)->has_value()) {
            // When the launcher stays on, just the changed chords are registered, and a refusal
            // ends the update before any setting is written.
            if (was_on) {
                if (!global_changes.empty()) KOVA_TRY(global->register_shortcuts(app, global_changes));
            } else {
                // When it is being turned on, each global shortcut is registered by itself and the
                // result is dropped, so one refused chord does not keep the launcher off.
                for (const auto& binding : shortcut_catalog()) {
                    if (!binding.global) continue;
                    (void)global->register_shortcuts(app, {{*binding.global, merged[binding.id]}});
                }
            }
        }
    }

    if (input.launch_at_login) KOVA_TRY(set_launch_at_login(app, *input.launch_at_login));

    {
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        store::Connection& conn = **db;
        KOVA_TRY(write_setting(conn, "launcherEnabled", flag_text(turn_on)));
        // Compares with the old flag, so it must stay ahead of the store below. Switching either
        // way resets the count to -1; an update that keeps the state leaves it alone.
        if (turn_on != state->launcher_enabled.load(std::memory_order_relaxed))
            state->last_change_count.store(-1, std::memory_order_relaxed);
        state->launcher_enabled.store(turn_on, std::memory_order_relaxed);
        {
            auto caffeinate = state->caffeinate.lock();
            if (!caffeinate) return Error("Caffeinate lock");
            // Caffeinate belongs to the launcher: it ends when the launcher does.
            if (!turn_on) release_caffeinate(**caffeinate, display_sleep(app));
            if (input.caffeinate_icon_style) {
                KOVA_TRY(save_icon_style(conn, *input.caffeinate_icon_style));
                (*caffeinate)->icon_style = *input.caffeinate_icon_style;
            }
        }
        for (const auto& [id, chord] : shortcuts) KOVA_TRY(write_setting(conn, id, chord));
        if (input.app_sort) KOVA_TRY(write_setting(conn, "appSort", *input.app_sort));
        if (input.calendar_travel_mode) KOVA_TRY(write_setting(conn, "calendarTravelMode",
                                   std::string(describe(json::Tag<TravelMode>{}).name_of(*input.calendar_travel_mode))));
        // Either choice, paused or not, also marks the setup prompt as done.
        if (input.capture_paused) {
            KOVA_TRY(write_setting(conn, "capturePaused", flag_text(*input.capture_paused)));
            KOVA_TRY(write_setting(conn, "clipboardSetupPrompted", "true"));
            state->capture_paused.store(*input.capture_paused, std::memory_order_relaxed);
        }
        // Only true has an effect: false or an absent value leaves the stored flag as it is.
        if (input.clipboard_setup_prompted == true) KOVA_TRY(write_setting(conn, "clipboardSetupPrompted", "true"));
    }

    // Turned on, the launcher is built hidden at once, so that its first
    // opening is as quick as every later one.
    if (turn_on && !was_on) {
        if (auto prepared = prepare_launcher_window(app); !prepared)
            std::fprintf(stderr, "Could not prepare the launcher: %s\n", prepared.error().message.c_str());
    }
    capture::refresh_capture_menu(app);
    // A new baseline, the pause or the end of Caffeinate is taken at once.
    wake_clipboard_watcher(app);
    // load_settings takes the store lock itself, so the block above must have ended by now. The
    // event is sent only when the record could be built.
    auto record = load_settings(app);
    if (!record) return record;
    app.events().emit_all("utility-settings-changed", nullptr);
    return record;
}

}  // namespace kova_desktop::utility

namespace kova_desktop {
namespace {

CommandOutcome utility_settings(CommandContext& call) {
    return KOVA_TRY(utility::load_settings(call.app()));
}

CommandOutcome utility_update_settings(CommandContext& call, const InputArgs<utility::UpdateSettings>& args) {
    return KOVA_TRY(utility::update_settings(call.app(), args.input));
}

}  // namespace

// Both commands are registered with Runs::main, but only the reading one sets editor_allowed.
std::vector<CommandSpec> features::settings() {
    return {
        command("utility_settings", Runs::main, &utility_settings, {.editor_allowed = true}),
        command("utility_update_settings", Runs::main, &utility_update_settings),
    };
}

}  // namespace kova_desktop
