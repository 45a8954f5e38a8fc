// Running processes and quitting them.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef quit_request() {
    static const SchemaRef schema = record("QuitRequest", {{"pid", u32()},
                                                           {"version", optional(any())},
                                                           {"force", optional(boolean())},
                                                           {"port", optional(nonzero_port())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::processes() {
    return {
        not_available("launcher_processes", Runs::task, {argument("port", optional(nonzero_port()))},
                      "This launcher source is not available yet."),
        not_available("launcher_quit_process", Runs::task, {argument("input", quit_request())},
                      "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
