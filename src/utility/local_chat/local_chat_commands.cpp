// Chat with a model server on this machine.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef local_input() {
    static const SchemaRef schema =
        record("LocalInput", {{"requestId", text()},
                              {"conversationId", optional(text())},
                              {"prompt", text()},
                              {"skill", optional(json::schema_of<utility::chat::SelectedSkill>())},
                              {"desktopTools", optional(list(json::schema_of<utility::chat::DesktopTarget>()))},
                              {"imageIds", optional(list(text()))},
                              {"appContext", optional(any())},
                              {"port", optional(port())},
                              {"model", optional(text())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::local_chat() {
    return {
        not_available("utility_local_chat_get", Runs::main, {argument("input", json::schema_of<IdInput>())},
                      "Local model chat is not available yet."),
        not_available("utility_local_chat_list", Runs::main, {}, "Local model chat is not available yet."),
        not_available("utility_local_chat_stream", Runs::task, {argument("input", local_input()), channel_argument()},
                      "Local model chat is not available yet."),
        not_available("utility_local_models", Runs::task, {argument("port", port())},
                      "Local model chat is not available yet."),
        not_available("utility_local_servers", Runs::task, {}, "Local model chat is not available yet."),
    };
}

}  // namespace kova_desktop
