// Downloads of the workspace window.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {
using namespace json::types;
}  // namespace

std::vector<CommandSpec> features::downloads() {
    return {
        not_available("list_downloads", Runs::main, {}, "This action is not available yet."),
        not_available("reveal_download", Runs::main, {argument("id", text())}, "This action is not available yet."),
    };
}

}  // namespace kova_desktop
