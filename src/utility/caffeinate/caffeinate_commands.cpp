// Caffeinate: keeping the display awake.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;
using json::Variant;

SchemaRef caffeinate_request() {
    static const SchemaRef schema = tagged(
        "Request", "action", {Variant{"status", {}}, Variant{"start", {{"seconds", u64()}}}, Variant{"stop", {}}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::caffeinate() {
    return {
        not_available("launcher_caffeinate", Runs::main, {argument("input", caffeinate_request())},
                      "This launcher source is not available yet.",
                      {.states = {needs<utility::UtilityState>("UtilityState")}}),
    };
}

}  // namespace kova_desktop
