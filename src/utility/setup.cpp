/*
 * Builds the launcher's stored and in-memory state at start-up: private folders first, then the
 * database with its tables, then clean-up, then the values read from settings, and at the end the
 * states and watchers placed in the app. The order matters because the database connection is a
 * local until it moves into UtilityState, so direct reads have to come before that point. Errors
 * from folders, schema and token end the set-up, while clean-up errors are only printed.
 */
#include "utility/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "utility/arena/queues.hpp"
#include "utility/chat/chat_setup.hpp"
#include "core/build_settings.hpp"
#include "utility/clock.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/apps/app_watcher.hpp"
#include "utility/apps/catalogue.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/shortcuts/global_shortcuts.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/settings/icon_style.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/shortcuts/catalog.hpp"
#include "utility/slack/channel_index.hpp"
#include "utility/status_item/status_item.hpp"
#include "utility/store/schema.hpp"
#include "utility/tool_activity/tool_activity.hpp"
#include "utility/mail/mail_requests.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

// Creates one folder with mode 0700 from the start (no moment in which it is
// readable by others), then sets 0700 in case it existed with looser bits.
Status private_folder(const std::filesystem::path& folder) {
    // EEXIST is the normal case on each start after the first, so only other errors end the set-up
    // here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error(std::strerror(errno));
    if (::chmod(folder.c_str(), 0700) != 0) return Error(std::strerror(errno));
    return {};
}

// The data folder may lack parents, so it is made with create_directories. mkdir makes one level
// only, which is why utilities has to come before the clipboard folder inside it. Only these two
// inner folders get mode 0700 here.
Status private_folders(const std::filesystem::path& data_dir, const std::filesystem::path& utilities,
                       const std::filesystem::path& clipboard) {
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error) return Error(error.message());
    KOVA_TRY(private_folder(utilities));
    KOVA_TRY(private_folder(clipboard));
    return {};
}

// Housekeeping of old files must not keep the application from starting:
// one line on standard error, then go on.
void housekeeping(const char* what, Status status) {
    if (!status) std::cerr << "Could not " << what << ": " << status.error().message << "\n";
}

}  // namespace

// SQLite's hex writes two characters per byte, so 16 random bytes give a token of 32. A failed
// prepare, a failed step and a missing row each come back as an error, so the caller does not
// receive an empty token in their place.
Result<std::string> random_token(store::Connection& db) {
    auto st = db.prepare("SELECT lower(hex(randomblob(16)))");
    if (!st) return std::move(st).error();
    auto row = st->step();
    if (!row) return std::move(row).error();
    if (!*row) return Error("no random token");
    return st->text(0);
}

Status setup_utility(App& app) {
    const std::filesystem::path data_dir = app.paths().data_dir;
    if (data_dir.empty()) return Error("unknown path");
    const auto utilities = data_dir / "utilities";
    const auto clipboard = utilities / "clipboard";
    KOVA_TRY(private_folders(data_dir, utilities, clipboard));

    // SQLite can create a missing database file but not a missing folder, so the folders are made
    // before this.
    auto opened = store::Connection::open(utilities / "utilities.sqlite");
    if (!opened) return std::move(opened).error();
    store::Connection db = std::move(opened).value();

    // The schema steps run before the clean-up and the setting reads, which work on the same
    // database. Each KOVA_TRY leaves the function on failure, at a point where no state has been
    // added to the app.
    KOVA_TRY(store::migrate_store(db));
    KOVA_TRY(store::create_recent_mail_table(db));
    KOVA_TRY(store::create_local_chat_tables(db));
    KOVA_TRY(local_chat::keep_answers_of_interrupted_turns(db));
    KOVA_TRY(store::create_tool_activity_table(db));
    KOVA_TRY(store::create_response_metrics_tables(db));

    // Clean-up runs while the connection is still a local and before the clipboard watcher below
    // is started.
    housekeeping("sweep appshots", tool_activity::sweep_appshots(db, utilities / "appshots"));
    housekeeping("prune clipboard history", prune_clipboard(db, now_ms()));
    housekeeping("drop clipboard entries without their image", drop_clipboard_rows_without_files(db));
    housekeeping("sweep clipboard images", sweep_clipboard_images(db, clipboard));

    // With no stored row the launcher is off and capture is paused. For capturePaused the fallback
    // text is "true", which compares equal and gives true; a stored text other than "true" gives
    // false.
    bool launcher_enabled = setting_flag(db, "launcherEnabled", false);
    bool capture_paused = setting_flag(db, "capturePaused", true);
    auto page_chords = launcher_page_chords(db);
    auto token = random_token(db);
    if (!token) return std::move(token).error();
    IconStyle icon_style = load_icon_style(db);

    // The connection moves into UtilityState here, so from this line on it is reached through that
    // state's store lock and the local db must not be used.
    app.states().emplace<UtilityState>(clipboard, std::move(db), launcher_enabled, capture_paused, icon_style,
                                       std::move(token).value());
    app.states().emplace<ApplicationCatalogue>(app.platform().applications);
    app.states().emplace<mail::MailRequests>();
    // register_all below reaches the registry through UtilityState, so that state has to be in
    // place before chords are registered.
    auto& shortcuts = app.states().emplace<GlobalShortcuts>(app.platform().hot_keys);
    chat::manage_chat_streams(app);
    app.states().emplace<desktop_tools::DesktopTools>(desktop_tools::running_program_path(),
                                                      std::filesystem::path(build::kRemindersProgram));
    arena::manage_arena_queues(app);
    app.states().emplace<slack::Index>();
    manage_launcher_window(app);

    // A chord that another program holds is kept in the registry's errors
    // for the settings view; start-up goes on without it.
    if (launcher_enabled) shortcuts.register_all(app, page_chords);
    app.states().emplace<ApplicationWatcher>(app).start();
    app.states().emplace<ClipboardState>(app.platform().clipboard).start_watcher(app);
    // A status item that fails makes the whole set-up report failure, although the states and
    // watchers above are already in place.
    return build_status_item(app);
}

}  // namespace kova_desktop::utility
