// The launcher's list of system settings destinations. The destinations are
// read from the settings bundles of the other desktop's settings application,
// whose folders never exist on this system: the list is empty, and no id
// names a destination.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

struct OpenSystemSettingArgs {
    std::string id;
};
constexpr auto describe(json::Tag<OpenSystemSettingArgs>) {
    return json::arguments<OpenSystemSettingArgs>(json::field("id", &OpenSystemSettingArgs::id));
}

CommandOutcome launcher_system_settings(CommandContext&) { return Json::array(); }

CommandOutcome launcher_open_system_setting(CommandContext&, const OpenSystemSettingArgs&) {
    return Error("Unknown System Settings destination");
}

}  // namespace

std::vector<CommandSpec> features::system_settings() {
    return {
        command("launcher_system_settings", Runs::task, &launcher_system_settings),
        command("launcher_open_system_setting", Runs::main, &launcher_open_system_setting),
    };
}

}  // namespace kova_desktop
