// The launcher's destinations in the desktop's settings application: the
// list to search, and opening one.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/system_settings/system_settings_catalog.hpp"

namespace kova_desktop {
namespace {

// The id is a key of the catalogue, as handed out by launcher_system_settings.
struct OpenSystemSettingArgs {
    std::string id;
};
constexpr auto describe(json::Tag<OpenSystemSettingArgs>) {
    return json::arguments<OpenSystemSettingArgs>(json::field("id", &OpenSystemSettingArgs::id));
}

// The first call may build the catalogue. Rows follow the map's order, ascending by id, and an
// empty catalogue gives an empty array. Fields are copied one by one so that the destination's
// target stays out of the reply.
CommandOutcome launcher_system_settings(CommandContext& call) {
    OrderedJson out = OrderedJson::array();
    for (const auto& [id, destination] : utility::system_settings_catalog(call.app())) {
        OrderedJson row;
        row["id"] = destination.id;
        row["name"] = destination.name;
        row["keywords"] = destination.keywords;
        row["detail"] = destination.detail;
        out.push_back(std::move(row));
    }
    return out;
}

// An unknown id or a failed opening returns as the command's error; success carries no data, just
// null.
CommandOutcome launcher_open_system_setting(CommandContext& call, const OpenSystemSettingArgs& args) {
    KOVA_TRY(utility::open_system_settings_destination(call.app(), args.id));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> features::system_settings() {
    return {
        command("launcher_system_settings", Runs::task, &launcher_system_settings),
        command("launcher_open_system_setting", Runs::main, &launcher_open_system_setting),
    };
}

}  // namespace kova_desktop
