/*
 * Decides whether a capture command may go on, from the calling window's label and the launcher's
 * enabled flag; either one failing gives the same sentence.
 */
#include "utility/capture/capture_access.hpp"

#include "main/command_context.hpp"
#include "main/app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

bool is_editor_label(const std::string& label) { return label.size() >= 11 && label.rfind("screenshot-", 0) == 0; }

}  // namespace

Status ensure_capture_allowed(CommandContext& call) {
    const std::string& label = call.window_label();
    auto* state = call.app().state<UtilityState>();
    // A missing UtilityState counts as a disabled launcher.
    bool enabled = state && state->launcher_enabled.load(std::memory_order_relaxed);
    if ((label != "launcher" && !is_editor_label(label)) || !enabled)
        return Error("Enable Screenshot in the Kova launcher.");
    return {};
}

}  // namespace kova_desktop::utility::capture
