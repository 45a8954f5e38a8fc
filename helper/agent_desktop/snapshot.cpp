// snapshot --app NAME --window-id ID [--max-depth N] [--timeout-ms N]: the
// window's accessibility tree, every element with a reference that later
// runs resolve. Secret fields appear without value, reference or children.

#include <charconv>

#include "commands.hpp"
#include "process_instance.hpp"
#include "reference_store.hpp"
#include "text_limits.hpp"
#include "window_target.hpp"

namespace agent_desktop {
namespace {

// Bounds that keep the reply well below what the application reads
// (4 MiB): the walk stops and reports an incomplete tree past them.
constexpr std::size_t max_elements = 3000;
constexpr std::size_t max_reply_bytes = 3u << 20;
constexpr int max_children = 500;
// Texts are cut a little above what the application shows, so that it still
// sees that a value was cut.
constexpr std::size_t max_name_chars = 1000;
constexpr int max_value_chars = 8000;

struct Walk {
    std::string snapshot_id;
    int max_depth = 22;
    SnapshotRecord record;
    std::size_t elements = 0;
    std::size_t bytes = 0;
    bool complete = true;
};

Json bounds_json(const Bounds& bounds) {
    return {{"x", bounds.x}, {"y", bounds.y}, {"width", bounds.width}, {"height", bounds.height}};
}

void put_text(Json& node, const char* key, const std::optional<std::string>& text, std::size_t limit, Walk& walk) {
    if (!text || text->empty()) return;
    std::string cut = cut_to_characters(*text, limit);
    walk.bytes += cut.size();
    node[key] = std::move(cut);
}

Json describe(AtspiAccessible* element, int depth, Walk& walk) {
    ++walk.elements;
    walk.bytes += 200;
    Json node = {{"role", role_of(element)}};
    put_text(node, "name", name_of(element), max_name_chars, walk);
    Json states = state_words(element);
    if (auto bounds = bounds_of(element)) node["bounds"] = bounds_json(*bounds);
    if (is_secure(element)) {
        // Never a value, a reference or anything inside: nothing of a
        // secret field can be read or operated through this program.
        states.push_back("secure");
        node["states"] = std::move(states);
        return node;
    }
    node["states"] = std::move(states);

    unsigned number = static_cast<unsigned>(walk.record.element_paths.size() + 1);
    walk.record.element_paths[number] = object_path_of(element);
    node["ref_id"] = reference_text(walk.snapshot_id, number);
    put_text(node, "description", description_of(element), max_name_chars, walk);
    put_text(node, "value", value_of(element, max_value_chars), static_cast<std::size_t>(max_value_chars), walk);
    auto actions = action_words(element);
    if (!actions.empty()) node["available_actions"] = actions;

    auto children = children_of(element, max_children + 1);
    if (children.empty()) return node;
    if (depth >= walk.max_depth || children.size() > static_cast<std::size_t>(max_children)) walk.complete = false;
    if (depth >= walk.max_depth) return node;
    Json described = Json::array();
    for (std::size_t i = 0; i < children.size() && i < static_cast<std::size_t>(max_children); ++i) {
        if (walk.elements >= max_elements || walk.bytes >= max_reply_bytes) {
            walk.complete = false;
            break;
        }
        described.push_back(describe(children[i].get(), depth + 1, walk));
    }
    node["children"] = std::move(described);
    return node;
}

Outcome<int> max_depth_option(const CommandLine& line) {
    const std::string* text = line.option("--max-depth");
    if (!text) return 22;
    int value = -1;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 0 || value > 64)
        return Failure{codes::invalid_arguments, "--max-depth takes a number from 0 to 64."};
    return value;
}

}  // namespace

Outcome<Json> snapshot(const Invocation& call) {
    auto depth = max_depth_option(call.line);
    if (!depth.ok()) return depth.failure();
    auto window = find_window(call.display, *call.line.option("--app"), *call.line.option("--window-id"));
    if (!window.ok()) return window.failure();
    auto root = find_window_element(call.display, window.value());
    if (!root.ok()) return root.failure();

    Walk walk;
    walk.snapshot_id = new_snapshot_id();
    walk.max_depth = depth.value();
    walk.record.window_id = window_id_text(window.value().xid);
    walk.record.pid = window.value().pid;
    walk.record.process_instance = process_instance(window.value().pid).value_or("");
    walk.record.bus_name = bus_name_of(root.value().get());
    walk.record.window_path = object_path_of(root.value().get());
    Json tree = describe(root.value().get(), 0, walk);
    if (auto fault = save_snapshot_record(walk.snapshot_id, walk.record)) return *fault;

    return Json{{"app", window.value().app_name},
                {"window", {{"id", walk.record.window_id}, {"title", window.value().title}}},
                {"snapshot_id", walk.snapshot_id},
                {"tree", std::move(tree)},
                {"complete", walk.complete}};
}

}  // namespace agent_desktop
