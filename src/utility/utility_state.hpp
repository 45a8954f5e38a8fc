#pragma once
// The launcher's managed state. It owns the one connection to
// utilities.sqlite: every subsystem that keeps local rows reaches the store
// through `store`, holding the lock for the whole operation.
//
//   auto* state = app.state<utility::UtilityState>();
//   auto db = state->store.lock();           // fails with "Utility storage lock"
//   if (!db) return db.error();
//   std::string v = utility::read_setting(**db, "myKey", "default");
//   KOVA_TRY(utility::write_setting(**db, "myKey", "value"));
//
// See utility/store/sqlite.hpp for statements and transactions.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "runtime/named_lock.hpp"
#include "utility/caffeinate/caffeinate_state.hpp"
#include "utility/launcher_page.hpp"
#include "utility/settings/icon_style.hpp"
#include "utility/shortcuts/chord.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

// The chords registered with the hot-key service and the last registration
// problem, by launcher page.
struct ShortcutRegistry {
    std::map<LauncherPage, Chord> registered;
    std::map<LauncherPage, std::string> errors;
};

class UtilityState {
public:
    UtilityState(std::filesystem::path clipboard_folder, store::Connection connection, bool launcher_enabled,
                 bool capture_paused, IconStyle icon_style, std::string learning_session)
        : clipboard_folder(std::move(clipboard_folder)),
          store("Utility storage lock", std::move(connection)),
          caffeinate("Caffeinate lock", CaffeinateState{icon_style}),
          learning_session("Learning session lock", std::move(learning_session)),
          capture_paused(capture_paused),
          launcher_enabled(launcher_enabled) {}

    // utilities/clipboard in the application data folder.
    const std::filesystem::path clipboard_folder;

    // The store lock. Some callers report it under other names: the first use
    // by a settings update as "Settings lock", the clipboard save step as
    // "Clipboard storage lock".
    runtime::NamedLock<store::Connection> store;

    runtime::NamedLock<CaffeinateState> caffeinate;
    runtime::NamedLock<std::optional<std::string>> previous_window{"Previous window lock"};
    runtime::NamedLock<ShortcutRegistry> shortcuts{"Shortcut lock"};
    // The binding id being recorded; a second lock reported with the same name.
    runtime::NamedLock<std::optional<std::string>> recording{"Shortcut lock"};
    runtime::NamedLock<std::string> learning_session;

    // Last seen pasteboard change count; -1 makes the watcher read afresh.
    std::atomic<std::int64_t> last_change_count{-1};
    std::atomic<std::int32_t> previous_pid{0};
    std::atomic<bool> launcher_shown{false};
    std::atomic<bool> launcher_focus_lost{false};
    std::atomic<bool> capture_paused;
    std::atomic<bool> launcher_enabled;
};

}  // namespace kova_desktop::utility
