// Snippets: the list, saving a clipboard text under a name, and copying,
// pasting or deleting a snippet. Only the launcher and the chat window use
// them, and only while the launcher is enabled.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/clipboard/pasting.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/snippets/snippets.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using OrderedJson = nlohmann::ordered_json;
using utility::UtilityState;

enum class SnippetAction { copy, paste, remove };
// The words stand in the order of SnippetAction, so remove is written "delete" in a request. A new
// action needs its word at the same position.
constexpr std::string_view kActionNames[] = {"copy", "paste", "delete"};
constexpr auto describe(json::Tag<SnippetAction>) { return json::words<SnippetAction>("SnippetAction", kActionNames); }

struct SaveArgs {
    std::string id;
    std::string name;
};
constexpr auto describe(json::Tag<SaveArgs>) {
    return json::arguments<SaveArgs>(json::field("id", &SaveArgs::id), json::field("name", &SaveArgs::name));
}

struct ActionArgs {
    std::string id;
    SnippetAction action = SnippetAction::copy;
};
constexpr auto describe(json::Tag<ActionArgs>) {
    return json::arguments<ActionArgs>(json::field("id", &ActionArgs::id), json::field("action", &ActionArgs::action));
}

// Every command here calls this first. They then use the UtilityState pointer without a null test,
// which holds only because a missing state is refused here as if the launcher were disabled.
Status snippets_gate(CommandContext& call) {
    auto* state = call.app().state<UtilityState>();
    bool enabled = state && state->launcher_enabled.load(std::memory_order_relaxed);
    bool window = call.window_label() == utility::kLauncherLabel || call.window_label() == utility::kChatLabel;
    if (!window || !enabled) return Error("Enable the Kova launcher to use snippets.");
    return {};
}

CommandOutcome utility_snippets(CommandContext& call) {
    KOVA_TRY(snippets_gate(call));
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    // The lock is held from here to the end of the function, as the snippet functions require of
    // their caller.
    auto items = utility::snippets::list_snippets(**db);
    if (!items) return std::move(items).error();
    OrderedJson out = OrderedJson::array();
    // A row carries just id and name, in the order of the query; the text stays in the store until
    // an action asks for it.
    for (auto& item : *items) {
        OrderedJson row = OrderedJson::object();
        row["id"] = std::move(item.id);
        row["name"] = std::move(item.name);
        out.push_back(std::move(row));
    }
    return out;
}

// The id is that of a clipboard entry, and the snippet made from it gets the same id. Saving under
// an id that already has a snippet renames that snippet.
CommandOutcome utility_save_snippet(CommandContext& call, const SaveArgs& args) {
    KOVA_TRY(snippets_gate(call));
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    KOVA_TRY(utility::snippets::save_snippet(**db, args.id, args.name));
    return Json(nullptr);
}

// Copy and paste read the text under the lock and release it before the
// clipboard work, which waits for the main thread.
CommandOutcome utility_snippet_action(CommandContext& call, const ActionArgs& args) {
    KOVA_TRY(snippets_gate(call));
    std::string text;
    {
        auto db = call.app().state<UtilityState>()->store.lock();
        if (!db) return Error("Utility storage lock");
        // Deleting needs no clipboard work, so it finishes inside the locked block and returns;
        // only copy and paste go on below.
        if (args.action == SnippetAction::remove) {
            KOVA_TRY(utility::snippets::delete_snippet(**db, args.id));
            return Json(nullptr);
        }
        auto found = utility::snippets::snippet_text(**db, args.id);
        if (!found) return std::move(found).error();
        text = std::move(found).value();
    }
    // Copy and paste take the same path and differ in the last argument, which is true for paste
    // alone.
    KOVA_TRY(utility::paste_text(call.app(), text, false, args.action == SnippetAction::paste));
    return Json(nullptr);
}

}  // namespace

// The snippet action runs as a task because it waits for the main thread and would block itself
// there. Listing and saving make no such wait.
std::vector<CommandSpec> features::snippets() {
    return {
        command("utility_save_snippet", Runs::main, &utility_save_snippet),
        command("utility_snippet_action", Runs::task, &utility_snippet_action),
        command("utility_snippets", Runs::main, &utility_snippets),
    };
}

}  // namespace kova_desktop
