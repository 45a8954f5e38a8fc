// The shortcut recording of the settings views.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/shortcuts/global_shortcuts.hpp"

namespace kova_desktop {
namespace {

// Success answers with JSON null, since there is nothing to return; an error from
// set_shortcut_recording becomes the command's error.
CommandOutcome utility_shortcut_recording(CommandContext& call, const InputArgs<utility::ShortcutRecording>& args) {
    KOVA_TRY(utility::set_shortcut_recording(call.app(), args.input));
    return Json(nullptr);
}

}  // namespace

// Names GlobalShortcuts as a needed state and asks for the main thread.
std::vector<CommandSpec> features::shortcuts() {
    return {
        command("utility_shortcut_recording", Runs::main, &utility_shortcut_recording,
                {.states = {needs<utility::GlobalShortcuts>("GlobalShortcuts")}}),
    };
}

}  // namespace kova_desktop
