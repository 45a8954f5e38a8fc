// The launcher's applications, quicklinks and system settings.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"

namespace kova_desktop {

std::vector<CommandSpec> features::launcher() {
    return {
        not_available("utility_request_paste_access", Runs::main, {}, "This launcher feature is not available yet."),
        not_available("utility_reveal_clipboard_storage", Runs::main, {},
                      "This launcher feature is not available yet."),
    };
}

}  // namespace kova_desktop
