// Recent files & folders: the launcher's list and its actions.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/capture/recents_commands.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/quicklinks/quicklinks.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using utility::recents::RecentItem;
using utility::recents::RecentKind;

// The words below are tied to these enumerators by position alone, so a change to one list must be
// made in the other at the same place.
enum class RecentAction { open, reveal, pin };
constexpr std::string_view kActionNames[] = {"open", "reveal", "pin"};
constexpr auto describe(json::Tag<RecentAction>) { return json::words<RecentAction>("RecentAction", kActionNames); }

struct RecentInput {
    std::string path;
    RecentAction action = RecentAction::open;
};
constexpr auto describe(json::Tag<RecentInput>) {
    return json::record<RecentInput>("RecentInput", json::field("path", &RecentInput::path),
                                     json::field("action", &RecentInput::action));
}

struct ActionArgs {
    RecentInput input;
};
constexpr auto describe(json::Tag<ActionArgs>) {
    return json::arguments<ActionArgs>(json::field("input", &ActionArgs::input));
}

// Both commands call this first. It demands the launcher's own window and a switched-on launcher,
// and a missing state counts as switched off.
Status recents_gate(CommandContext& call) {
    auto* state = call.app().state<utility::UtilityState>();
    bool enabled = state && state->launcher_enabled.load(std::memory_order_relaxed);
    if (call.window_label() != utility::kLauncherLabel || !enabled)
        return Error("Open Recent files & folders in the enabled launcher.");
    return {};
}

// The lock lasts as long as the returned guard, so callers keep it in a small block. The state
// must exist, which recents_gate has checked by then.
Result<runtime::NamedLock<utility::store::Connection>::Guard> storage(App& app) {
    return app.state<utility::UtilityState>()->store.lock();
}

OrderedJson item_json(const RecentItem& item) {
    OrderedJson out;
    out["path"] = item.path;
    out["name"] = item.name;
    out["kind"] = std::string(utility::recents::kind_name(item.kind));
    out["pinned"] = item.pinned;
    out["available"] = item.available;
    return out;
}

CommandOutcome utility_recent_items(CommandContext& call) {
    KOVA_TRY(recents_gate(call));
    App& app = call.app();
    return KOVA_TRY(utility::capture::on_blocking_pool<OrderedJson>(
        app,
        [&app]() -> Result<OrderedJson> {
            // Declared outside the block so that the rows outlive the lock; the availability
            // checks below then run without holding up the storage.
            std::vector<RecentItem> items;
            {
                auto db = KOVA_TRY(storage(app));
                items = KOVA_TRY(utility::recents::list_recent_items(*db));
            }
            OrderedJson list = OrderedJson::array();
            for (auto& item : items) {
                // An item the store already reports as unavailable stays so, and the second check
                // is skipped for it.
                item.available = item.available && utility::recents::recent_item_available(item.path, item.kind);
                list.push_back(item_json(item));
            }
            return list;
        },
        "Reading recent items was interrupted."));
}

// Looks up the kind in the store instead of taking it from the input, and checks that the item is
// still available before any of the three actions. An error at either step ends the call with
// nothing done.
Status run_action(App& app, const RecentInput& input) {
    RecentKind kind;
    {
        auto db = KOVA_TRY(storage(app));
        kind = KOVA_TRY(utility::recents::recent_kind(*db, input.path));
    }
    if (!utility::recents::recent_item_available(input.path, kind))
        return Error("This item moved or is unavailable. Reopen it at its current location.");
    auto& opener = app.platform().opener;
    switch (input.action) {
        case RecentAction::reveal:
            if (!opener) return Error("There is no desktop to reveal the item on.");
            return opener->reveal(input.path);
        // Takes the lock anew, the first guard having ended with its block. Pinning the same path
        // twice leaves a single quicklink.
        case RecentAction::pin: {
            auto db = KOVA_TRY(storage(app));
            return utility::insert_quicklink_if_new(*db, input.path);
        }
        case RecentAction::open:
            // Captures go to their own function, whose status is the result; the opener, the
            // remembering and the hiding below do not apply to them.
            if (kind == RecentKind::capture) return utility::capture::open_recent_screenshot(app, input.path);
            if (!opener) return Error("There is no desktop to open the item on.");
            // Opening comes first: if it fails, the item is not remembered again and the launcher
            // is not hidden.
            KOVA_TRY(opener->open(input.path));
            utility::recents::remember_recent_item(app, input.path, false);
            // This runs on the blocking pool, so hiding the window is handed to the main thread.
            KOVA_TRY(utility::capture::on_main_thread<std::monostate>(
                app,
                [&app]() -> Result<std::monostate> {
                    KOVA_TRY(utility::hide_launcher(app));
                    return std::monostate{};
                },
                "Recent item action was interrupted."));
            return {};
    }
    // Reached only by a value that is none of the three enumerators.
    return {};
}

CommandOutcome utility_recent_action(CommandContext& call, const ActionArgs& args) {
    KOVA_TRY(recents_gate(call));
    App& app = call.app();
    KOVA_TRY(utility::capture::on_blocking_pool<std::monostate>(
        app,
        [&app, input = args.input]() -> Result<std::monostate> {
            KOVA_TRY(run_action(app, input));
            return std::monostate{};
        },
        "Recent item action was interrupted."));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> features::recents() {
    return {
        command("utility_recent_action", Runs::task, &utility_recent_action),
        command("utility_recent_items", Runs::task, &utility_recent_items),
    };
}

}  // namespace kova_desktop
