// The clipboard history commands of the launcher's clipboard page and widget.

#include <fstream>
#include <iterator>

#include "main/command_bodies.hpp"
#include "main/command_context.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/launcher_services.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::commands {
namespace {

using OrderedJson = nlohmann::ordered_json;
using utility::UtilityState;

std::shared_ptr<utility::LauncherServices> services(App& app) {
    auto* slot = app.state<utility::LauncherServicesSlot>();
    return slot ? slot->get() : std::make_shared<utility::LauncherServices>();
}

}  // namespace

CommandOutcome utility_clipboard_list(CommandContext& call) {
    const Json& input = call.json("input");
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto entries = utility::list_clipboard_entries(**db, input.at("query").get_ref<const std::string&>(),
                                                   input.at("kind").get_ref<const std::string&>(),
                                                   input.at("limit").get<std::uint64_t>());
    if (!entries) return std::move(entries).error();
    OrderedJson out = OrderedJson::array();
    for (auto& entry : *entries) out.push_back(utility::clipboard_entry_to_json(std::move(entry)));
    return out;
}

CommandOutcome utility_clipboard_get(CommandContext& call) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto entry = utility::get_clipboard_entry(**db, call.json("input").at("id").get_ref<const std::string&>());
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

CommandOutcome utility_clipboard_clear(CommandContext& call) { return utility::clear_clipboard_history(call.app()); }

CommandOutcome utility_clipboard_action(CommandContext& call) {
    const Json& input = call.json("input");
    const std::string& id = input.at("id").get_ref<const std::string&>();
    const std::string& action = input.at("action").get_ref<const std::string&>();
    auto* state = call.app().state<UtilityState>();

    std::string content;
    bool is_image = false;
    {
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        if (action == "pin") {
            bool pinned = true;
            if (auto it = input.find("pinned"); it != input.end() && it->is_boolean()) pinned = it->get<bool>();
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
    auto current = services(call.app());
    if (action == "paste" && !current->accessibility_trusted())
        return Error(
            "Enable Kova Accessibility access in System Settings to paste. Use Copy to Clipboard until access is "
            "enabled.");
    return current->paste_text(call.app(), content, is_image, action == "paste");
}

CommandOutcome utility_copy_text(CommandContext& call) {
    const std::string& text = call.json("input").at("text").get_ref<const std::string&>();
    if (text.size() > 1'048'576) return Error("Text exceeds 1 MiB");
    return services(call.app())->copy_to_clipboard(call.app(), text, false);
}

}  // namespace kova_desktop::commands
