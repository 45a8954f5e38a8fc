// Images attached to and shown in chat.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef image_record() {
    static const SchemaRef schema = record("ImageInput", {{"data", text()}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::image_input() {
    return {
        not_available("utility_chat_attach_image", Runs::task, {argument("input", image_record())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_chat_image", Runs::task, {argument("url", text())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_copy_image", Runs::task, {argument("input", image_record())},
                      "Workspace AI chat is not available yet."),
        not_available(
            "utility_workspace_chat_image", Runs::task,
            {argument("conversationId", text()), argument("turnId", text()), argument("index", small_count())},
            "Workspace AI chat is not available yet."),
    };
}

}  // namespace kova_desktop
