// Screen capture and the annotation editor.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;
using json::Variant;

SchemaRef keys() {
    static const SchemaRef schema = record("Keys", {{"accessKey", text()}, {"secretKey", text()}});
    return schema;
}

SchemaRef destination() {
    static const SchemaRef schema =
        tagged("Destination", "kind",
               {Variant{"workspace", {{"id", text()}, {"name", text()}}}, Variant{"local", {}},
                Variant{"s3", {{"bucket", text()}, {"region", text()}, {"endpoint", optional(text())}}}});
    return schema;
}

SchemaRef capture_mode() {
    static const SchemaRef schema = word("Mode", {"area", "window", "screen", "record"});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::capture() {
    return {
        not_available("capture_destination", Runs::task,
                      {argument("destination", destination()), argument("keys", optional(keys()))},
                      "Screen capture is not available yet."),
        not_available("capture_dismiss", Runs::task,
                      {argument("name", text()), argument("keepOpen", optional(boolean()))},
                      "Screen capture is not available yet.", {.editor_allowed = true}),
        not_available("capture_draft", Runs::task, {argument("name", text())}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_edit", Runs::task, {argument("name", text())}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_finish", Runs::task, {raw_request_argument()}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_folder", Runs::task, {}, "Screen capture is not available yet."),
        not_available("capture_image", Runs::task, {argument("name", text())}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_open_folder", Runs::main, {}, "Screen capture is not available yet."),
        not_available("capture_open_permissions", Runs::task, {}, "Screen capture is not available yet."),
        not_available("capture_permission_status", Runs::main, {}, "Screen capture is not available yet."),
        not_available("capture_recents", Runs::task, {}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_recognize_text", Runs::task, {argument("name", text())},
                      "Screen capture is not available yet."),
        not_available("capture_reopen", Runs::task, {}, "Screen capture is not available yet."),
        not_available("capture_retry", Runs::task, {argument("name", text())}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_reveal", Runs::main, {}, "Screen capture is not available yet."),
        not_available("capture_save_draft", Runs::task, {argument("name", text()), argument("draft", text())},
                      "Screen capture is not available yet.", {.editor_allowed = true}),
        not_available("capture_start", Runs::main, {argument("mode", capture_mode()), argument("delay", small_count())},
                      "Screen capture is not available yet."),
        not_available("capture_status", Runs::main, {}, "Screen capture is not available yet.",
                      {.editor_allowed = true}),
        not_available("capture_stop", Runs::main, {}, "Screen capture is not available yet."),
        not_available("capture_thumbnail", Runs::task, {argument("name", text())},
                      "Screen capture is not available yet."),
    };
}

}  // namespace kova_desktop
