// The clipboard history commands of the launcher's clipboard page and widget.

#include <fstream>
#include <iterator>

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "main/main_step.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/clipboard/pasting.hpp"
#include "utility/desktop_tools/accessibility_access.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using OrderedJson = nlohmann::ordered_json;
using utility::UtilityState;

struct ClipboardFilter {
    std::string query;
    std::string kind;
    std::uint64_t limit = 0;
};
constexpr auto describe(json::Tag<ClipboardFilter>) {
    return json::record<ClipboardFilter>("ClipboardFilter", json::field("query", &ClipboardFilter::query),
                                         json::field("kind", &ClipboardFilter::kind),
                                         json::field("limit", &ClipboardFilter::limit));
}

// The action is checked by the body, which answers "Unknown clipboard action".
struct ClipboardAction {
    std::string id;
    std::string action;
    std::optional<bool> pinned;
};
constexpr auto describe(json::Tag<ClipboardAction>) {
    return json::record<ClipboardAction>("ClipboardAction", json::field("id", &ClipboardAction::id),
                                         json::field("action", &ClipboardAction::action),
                                         json::field("pinned", &ClipboardAction::pinned));
}

struct CopyText {
    std::string text;
};
constexpr auto describe(json::Tag<CopyText>) {
    return json::record<CopyText>("CopyText", json::field("text", &CopyText::text));
}

struct EmptyInput {};
constexpr auto describe(json::Tag<EmptyInput>) { return json::record<EmptyInput>("EmptyInput"); }

CommandOutcome utility_clipboard_list(CommandContext& call, const InputArgs<ClipboardFilter>& args) {
    const ClipboardFilter& input = args.input;
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto entries = utility::list_clipboard_entries(**db, input.query, input.kind, input.limit);
    if (!entries) return std::move(entries).error();
    // A search answers up to 100 previews of up to 8 KiB: written as text
    // directly, it costs a fraction of the query that found them.
    return JsonText{utility::clipboard_entries_json_text(*entries)};
}

CommandOutcome utility_clipboard_get(CommandContext& call, const InputArgs<IdInput>& args) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto entry = utility::get_clipboard_entry(**db, args.input.id);
    if (!entry) return std::move(entry).error();
    return utility::clipboard_entry_to_json(*entry);
}

CommandOutcome utility_clipboard_widget_items(CommandContext& call) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto items = utility::list_clipboard_widget_items(**db);
    if (!items) return std::move(items).error();
    OrderedJson out = OrderedJson::array();
    for (const auto& item : *items) out.push_back(utility::clipboard_widget_item_to_json(item));
    return out;
}

CommandOutcome utility_clipboard_clear(CommandContext& call, const InputArgs<EmptyInput>&) { return utility::clear_clipboard_history(call.app()); }

CommandOutcome utility_clipboard_action(CommandContext& call, const InputArgs<ClipboardAction>& args) {
    const std::string& id = args.input.id;
    const std::string& action = args.input.action;
    auto* state = call.app().state<UtilityState>();

    std::string content;
    bool is_image = false;
    {
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        if (action == "pin") {
            const bool pinned = args.input.pinned.value_or(true);
            auto st = (*db)->prepare("UPDATE clipboard SET pinned=?2 WHERE id=?1");
            if (!st) return std::move(st).error();
            st->bind(1, id).bind(2, pinned ? 1 : 0);
            return st->run();
        }
        if (action == "delete") return utility::delete_clipboard_entry(**db, id);
        if (action != "copy" && action != "paste") return Error("Unknown clipboard action");
        auto entry = utility::get_clipboard_entry(**db, id);
        if (!entry) return std::move(entry).error();
        if (!entry->image_path) {
            content = entry->text.value_or("");
        } else {
            is_image = entry->kind == "image";
            std::ifstream file(*entry->image_path, std::ios::binary);
            if (!file) return Error("Clipboard image unavailable");
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            if (file.bad()) return Error("Clipboard image unavailable");
        }
    }
    // The store lock is released: the clipboard work waits for the main thread.
    return utility::paste_text(call.app(), content, is_image, action == "paste");
}

// Other applications are reached over the desktop's accessibility; where it
// is off, this is the user's way to switch it on. X11 lets any client send
// the paste keys, so for pasting there is no permission to ask for: with a
// display that takes them this succeeds; without one, nothing on this
// machine can grant them.
CommandOutcome utility_request_paste_access(CommandContext& call) {
    App& app = call.app();
    KOVA_TRY(utility::desktop_tools::request_accessibility(app, call.window_label()));
    const bool can_paste = KOVA_TRY(on_main_thread(app, [&app]() -> Result<bool> { return utility::paste_available(app); }));
    if (!can_paste) return Error(utility::kPasteKeysUnavailable);
    return Json(nullptr);
}

// Shows the store's folder with the history's database selected; its
// images live in the clipboard/ folder beside it.
CommandOutcome utility_reveal_clipboard_storage(CommandContext& call) {
    auto* state = call.app().state<utility::UtilityState>();
    if (!state || !state->clipboard_folder.has_parent_path()) return Error("Clipboard storage unavailable");
    auto& opener = call.app().platform().opener;
    if (!opener) return Error("There is no desktop to show the clipboard storage on.");
    KOVA_TRY(opener->reveal(state->clipboard_folder.parent_path() / "utilities.sqlite"));
    return Json(nullptr);
}

CommandOutcome utility_copy_text(CommandContext& call, const InputArgs<CopyText>& args) {
    const std::string& text = args.input.text;
    if (text.size() > 1'048'576) return Error("Text exceeds 1 MiB");
    return utility::copy_to_clipboard(call.app(), text, false);
}

}  // namespace

std::vector<CommandSpec> features::clipboard() {
    return {
        command("utility_clipboard_action", Runs::task, &utility_clipboard_action),
        command("utility_clipboard_clear", Runs::main, &utility_clipboard_clear),
        command("utility_clipboard_get", Runs::task, &utility_clipboard_get),
        command("utility_clipboard_list", Runs::task, &utility_clipboard_list),
        command("utility_clipboard_widget_items", Runs::task, &utility_clipboard_widget_items),
        command("utility_copy_text", Runs::task, &utility_copy_text),
        command("utility_request_paste_access", Runs::task, &utility_request_paste_access),
        command("utility_reveal_clipboard_storage", Runs::main, &utility_reveal_clipboard_storage),
    };
}

}  // namespace kova_desktop
