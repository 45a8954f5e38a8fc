// Software updates: the status, checking at once, the updates window and
// installing the downloaded release.

#include "main/command.hpp"
#include "main/features.hpp"
#include "updates/updates.hpp"

namespace kova_desktop {
namespace {

using updates::Updates;

// The version the caller means to install; the request is refused if the package waiting by then
// has another one.
struct InstallUpdateArgs {
    std::string version;
};
constexpr auto describe(json::Tag<InstallUpdateArgs>) {
    return json::arguments<InstallUpdateArgs>(json::field("version", &InstallUpdateArgs::version));
}

CommandOutcome update_status(CommandContext& call) { return to_json(call.state<Updates>().status()); }

// Forces a check even if the last one was recent. The null answer says nothing of the result,
// which reaches the windows later through the "update-changed" event.
CommandOutcome check_for_updates(CommandContext& call) {
    updates::start_update_check(call.app(), true);
    return Json(nullptr);
}

CommandOutcome show_updates(CommandContext& call) { return updates::open_updates_window(call.app()); }

CommandOutcome install_update(CommandContext& call, const InstallUpdateArgs& args) {
    return updates::install_update(call.app(), args.version);
}

}  // namespace

// Installing waits for a blocking job, so it runs as a task and leaves the main thread free.
// Showing the window does not require the Updates state, since start_update_check simply returns
// without it.
std::vector<CommandSpec> features::updates() {
    const CommandOptions needs_updates{.states = {needs<Updates>("Updates")}};
    return {
        command("check_for_updates", Runs::main, &check_for_updates, needs_updates),
        command("install_update", Runs::task, &install_update, needs_updates),
        command("show_updates", Runs::main, &show_updates),
        command("update_status", Runs::main, &update_status, needs_updates),
    };
}

}  // namespace kova_desktop
