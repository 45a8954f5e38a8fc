// The quicklink commands of the launcher's links page, and opening a web
// address from the launcher. None of them needs the launcher switched on.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/quicklinks/quicklinks.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using OrderedJson = nlohmann::ordered_json;
using utility::UtilityState;

CommandOutcome utility_links_list(CommandContext& call) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto links = utility::list_links(**db);
    if (!links) return std::move(links).error();
    OrderedJson out = OrderedJson::array();
    for (auto& link : *links) {
        OrderedJson row = OrderedJson::object();
        row["id"] = std::move(link.id);
        row["name"] = std::move(link.name);
        row["target"] = std::move(link.target);
        out.push_back(std::move(row));
    }
    return out;
}

CommandOutcome utility_link_save(CommandContext& call, const InputArgs<utility::SaveLink>& args) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    KOVA_TRY(utility::save_link(**db, args.input));
    return Json(nullptr);
}

CommandOutcome utility_link_delete(CommandContext& call, const InputArgs<IdInput>& args) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    KOVA_TRY(utility::delete_link(**db, args.input.id));
    return Json(nullptr);
}

// The opener runs on this task's blocking thread; no lock is held meanwhile.
CommandOutcome utility_link_open(CommandContext& call, const InputArgs<IdInput>& args) {
    App& app = call.app();
    std::string target;
    {
        auto db = app.state<UtilityState>()->store.lock();
        if (!db) return Error("Utility storage lock");
        auto found = utility::link_target(**db, args.input.id);
        if (!found) return std::move(found).error();
        target = std::move(found).value();
    }
    KOVA_TRY(utility::validate_link_target(target));
    // The opener's reason says what is missing and what to do about it.
    if (auto opened = app.platform().applications->open(utility::link_target_uri(target)); !opened)
        return Error("Quicklink could not be opened: " + opened.error().message);
    // A web address is no local item; remembering ignores it.
    utility::recents::remember_recent_item(app, target, false);
    KOVA_TRY(utility::hide_launcher(app));
    return Json(nullptr);
}

CommandOutcome utility_open_url(CommandContext& call, const InputArgs<utility::OpenUrl>& args) {
    auto address = utility::checked_web_address(args.input.url);
    if (!address) return std::move(address).error();
    if (!call.app().platform().applications->open(*address)) return Error("Link could not be opened");
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> features::quicklinks() {
    return {
        command("utility_links_list", Runs::main, &utility_links_list),
        command("utility_link_save", Runs::main, &utility_link_save),
        command("utility_link_delete", Runs::main, &utility_link_delete),
        command("utility_link_open", Runs::task, &utility_link_open),
        command("utility_open_url", Runs::task, &utility_open_url),
    };
}

}  // namespace kova_desktop
