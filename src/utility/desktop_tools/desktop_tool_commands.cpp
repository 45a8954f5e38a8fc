// Desktop tools of chat: the chosen windows and approvals.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {
using namespace json::types;
}  // namespace

std::vector<CommandSpec> features::desktop_tools() {
    return {
        not_available("utility_desktop_approval", Runs::main,
                      {argument("requestId", text()), argument("callId", text()), argument("allow", boolean())},
                      "Assistant tools are not available yet."),
        not_available("utility_desktop_windows", Runs::task, {}, "Assistant tools are not available yet."),
    };
}

}  // namespace kova_desktop
