/*
 * Resolves a reference in stages, each narrowing the next: the stored snapshot record, the open
 * X11 window, the application on the accessibility bus, its top-level window, and last the
 * element's object path. Process and bus identity are compared before the tree is walked, because
 * an object path means something only within one application.
 */
#include "element_lookup.hpp"

#include <vector>

#include "process_instance.hpp"
#include "reference_store.hpp"

namespace agent_desktop {
namespace {

constexpr int max_search_depth = 64;
constexpr std::size_t max_search_elements = 20000;

Failure stale() { return {codes::stale_ref, "The element of this reference is gone."}; }

// Depth first with an explicit stack, so that deep trees cannot exhaust the
// call stack.
Element search(Element root, const std::string& path) {
    struct Entry {
        Element element;
        int depth;
    };
    std::vector<Entry> stack;
    stack.push_back({std::move(root), 0});
    std::size_t seen = 0;
    // The count limits how many elements are examined, so a huge tree ends in "not found" and thus
    // a stale reference.
    while (!stack.empty() && seen++ < max_search_elements) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        // The path is compared before the test for secret fields, so such a field can itself be
        // found, while nothing below it is searched.
        if (object_path_of(entry.element.get()) == path) return std::move(entry.element);
        if (entry.depth >= max_search_depth || is_secure(entry.element.get())) continue;
        // The children are pushed in reverse so that the first one is popped next, which keeps the
        // walk in the tree's own order.
        auto children = children_of(entry.element.get(), 4096);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back({std::move(*child), entry.depth + 1});
    }
    return nullptr;
}

}  // namespace

Outcome<Element> find_referenced_element(Display* display, const std::string& reference) {
    auto parsed = parse_reference(reference);
    if (!parsed) return stale();
    auto record = load_snapshot_record(parsed->snapshot_id);
    if (!record.ok()) return record.failure();
    auto path = record.value().element_paths.find(parsed->number);
    if (path == record.value().element_paths.end()) return stale();

    // The window must still be open, owned by the same run of its process.
    auto window_number = parse_window_id(record.value().window_id);
    // The number and the owning process must both match, since X window ids can be reused by
    // another program.
    bool window_open = false;
    for (const auto& window : client_windows(display))
        if (window_number && window.xid == *window_number && window.pid == record.value().pid) window_open = true;
    // A pid can be reused too, so the process instance is compared as well. A process without one
    // yields "", which differs from any recorded instance that is not empty.
    if (!window_open || process_instance(record.value().pid).value_or("") != record.value().process_instance)
        return Failure{codes::window_not_found, "The window of this reference is closed."};

    auto applications = accessible_applications();
    if (!applications.ok()) return applications.failure();
    for (auto& application : applications.value()) {
        if (application.pid != record.value().pid || bus_name_of(application.root.get()) != record.value().bus_name)
            continue;
        for (auto& top : children_of(application.root.get(), 256)) {
            if (object_path_of(top.get()) != record.value().window_path) continue;
            Element element = search(std::move(top), path->second);
            // The application may keep an object on the bus after its widget is gone; the defunct
            // state marks that.
            if (!element || has_state(element.get(), ATSPI_STATE_DEFUNCT)) return stale();
            return element;
        }
    }
    return stale();
}

}  // namespace agent_desktop
