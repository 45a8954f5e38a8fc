// Software updates: checking, the updates window and installing.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {
using namespace json::types;
}  // namespace

std::vector<CommandSpec> features::updates() {
    return {
        not_available("check_for_updates", Runs::main, {}, "This action is not available yet."),
        not_available("install_update", Runs::task, {argument("version", text())}, "This action is not available yet."),
        not_available("show_updates", Runs::main, {}, "This action is not available yet."),
        not_available("update_status", Runs::main, {}, "This action is not available yet."),
    };
}

}  // namespace kova_desktop
