/*
 * Turns the helper's accessibility tree into a bounded JSON list of elements and a table of the
 * references it shows. snapshot_window runs the helper, checks that the reply is about the chosen
 * window, verifies that window again and hands the tree to render_ax_snapshot. The renderer walks
 * the tree, collects candidates, ranks them and fills a fixed budget in rank order. A cut value, a
 * candidate left out or an incomplete tree sets the truncated flag.
 */
#include "utility/desktop_tools/ax_snapshot.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace kova_desktop::utility::desktop_tools {
namespace {

using Json = nlohmann::json;

// Counted in bytes of serialized elements, plus one for the comma after each; the object around
// the list comes on top.
constexpr std::size_t kBudget = 28000;
constexpr std::size_t kMaxElements = 150;

// The first `limit` Unicode scalar values of valid UTF-8 text; `cut` tells
// whether anything was left out.
std::string first_characters(const std::string& text, std::size_t limit, bool* cut = nullptr) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are passed over, so a cut falls only where a character starts. With
        // limit 2, "aéb" is cut at byte 3 and gives "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == limit) {
            if (cut) *cut = true;
            return text.substr(0, i);
        }
        ++count;
    }
    if (cut) *cut = false;
    return text;
}

std::string lower_ascii(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The pointer leads into the node itself, so it holds only while the tree lives unchanged. A
// missing key and a value that is not a string both give null.
const std::string* text_member(const Json& node, const char* key) {
    auto found = node.find(key);
    return found != node.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

const std::string* non_empty(const Json& node, const char* key) {
    const std::string* text = text_member(node, key);
    return text && !text->empty() ? text : nullptr;
}

Json first_strings(const Json& array) {
    Json out = Json::array();
    for (const auto& element : array) {
        // Entries that are not strings are dropped without using up one of the 16 places.
        if (!element.is_string()) continue;
        out.push_back(element);
        if (out.size() == 16) break;
    }
    return out;
}

// Role and subrole are matched by substring after lowering, so "AXSecureTextField" counts through
// its "secure".
bool is_secure(const Json& node) {
    auto states = node.find("states");
    if (states != node.end() && json_array_has_text(*states, "secure")) return true;
    for (const char* key : {"role", "subrole"}) {
        const std::string* text = text_member(node, key);
        if (!text) continue;
        std::string lower = lower_ascii(*text);
        if (lower.find("secure") != std::string::npos || lower.find("password") != std::string::npos) return true;
    }
    return false;
}

// The rest after the prefix must be one or more digits. For snapshot "s1" the prefix is "@s1:e",
// so "@s1:e12" passes while "@s1:e" and "@s2:e12" fail.
bool valid_reference(const std::string& ref, const std::string& prefix) {
    if (ref.size() > 119 || ref.size() <= prefix.size() || ref.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(ref.begin() + static_cast<std::ptrdiff_t>(prefix.size()), ref.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

struct Candidate {
    Json element;
    std::string ref;  // empty when none
    std::string label;
    int rank = 2;
};

}  // namespace

RenderedSnapshot render_ax_snapshot(const Json& tree, const std::string& target_id, const std::string& snapshot_id,
                                    bool complete) {
    RenderedSnapshot out;
    out.reminders = collect_reminder_rows(tree);
    std::set<std::string> reminder_refs;
    for (const auto& [ref, title] : out.reminders.focused_titles) reminder_refs.insert(ref);

    const std::string prefix = "@" + snapshot_id + ":e";
    bool truncated = !complete;
    std::vector<Candidate> candidates;

    // An explicit stack keeps a deep tree off the call stack. Its entries point into the tree,
    // which must stay unchanged during the walk.
    std::vector<std::pair<const Json*, int>> stack{{&tree, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_object()) continue;
        // Tested before the children are pushed, so everything below a secure node is left out
        // with it.
        if (is_secure(*node)) {
            out.secure = true;
            continue;
        }
        // Pushed in reverse so that the first child is popped first and candidates come out in
        // reading order. This also happens before the node itself may be dropped, so a bare
        // container doesn't hide its content.
        auto children = node->find("children");
        if (children != node->end() && children->is_array())
            for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back({&*it, depth + 1});

        const std::string* role_text = text_member(*node, "role");
        const std::string role = role_text ? first_characters(*role_text, 64) : std::string();
        const std::string lower_role = lower_ascii(role);
        const bool text_area = lower_role == "axtextarea" || lower_role == "text area" || lower_role == "text_area" ||
                               lower_role == "textarea" || lower_role == "document";

        Json element = Json::object();
        element["depth"] = depth;
        element["role"] = role;
        std::string name, value, description;
        if (const std::string* text = non_empty(*node, "name")) element["name"] = name = first_characters(*text, 240);
        // Only a cut value marks the element and the snapshot as truncated; names and descriptions
        // are shortened without a flag.
        if (const std::string* text = non_empty(*node, "value")) {
            bool cut = false;
            value = first_characters(*text, text_area ? 6000 : 1800, &cut);
            element["value"] = value;
            if (cut) {
                element["valueTruncated"] = true;
                truncated = true;
            }
        }
        if (const std::string* text = non_empty(*node, "description"))
            element["description"] = description = first_characters(*text, 220);
        if (auto actions = node->find("available_actions"); actions != node->end() && actions->is_array())
            element["actions"] = first_strings(*actions);
        if (auto states = node->find("states"); states != node->end() && states->is_array())
            element["states"] = first_strings(*states);

        std::string ref;
        // A reference that doesn't belong to this snapshot is ignored, but the element stays if it
        // has text of its own.
        if (const std::string* text = text_member(*node, "ref_id"); text && valid_reference(*text, prefix)) ref = *text;
        // A role alone tells too little to spend budget on.
        if (ref.empty() && name.empty() && value.empty() && description.empty()) continue;

        Candidate candidate;
        if (!ref.empty()) {
            element["ref"] = ref;
            if (reminder_refs.count(ref)) element["reminderDraft"] = true;
        }
        // The role is reached only by an element with a reference and no text, since one with
        // neither was dropped above.
        const std::string& label_source =
            !name.empty() ? name : !description.empty() ? description : !value.empty() ? value : role;
        candidate.label = first_characters(label_source, 160);
        // Rank 0 is a text area with a value or a reminder draft, 1 anything else with a
        // reference, 2 plain text. A lower rank gets its share of the budget first.
        candidate.rank = (text_area && !value.empty()) || (!ref.empty() && reminder_refs.count(ref)) ? 0
                         : !ref.empty()                                                           ? 1
                                                                                                  : 2;
        candidate.element = std::move(element);
        candidate.ref = std::move(ref);
        candidates.push_back(std::move(candidate));
    }
    // The sort must be stable, or elements of equal rank would lose their tree order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });

    Json elements = Json::array();
    std::size_t budget = kBudget;
    for (auto& candidate : candidates) {
        // Invalid UTF-8 is replaced while measuring, because the default handler would throw on
        // it.
        const std::size_t length = candidate.element.dump(-1, ' ', false, Json::error_handler_t::replace).size();
        // The strict comparison keeps the unsigned budget from wrapping: with 100 left, a length
        // of 99 fits and leaves 0. An element too long is skipped, and shorter ones after it may
        // still fit.
        if (length < budget && elements.size() < kMaxElements) {
            // Only references of elements that made it into the list are recorded, so one left out
            // for size can't be looked up here.
            if (!candidate.ref.empty()) out.refs[candidate.ref] = candidate.label;
            elements.push_back(std::move(candidate.element));
            budget -= length + 1;
        } else {
            truncated = true;
        }
    }
    out.json = Json{{"elements", std::move(elements)}, {"ok", true}, {"truncated", truncated}, {"window", target_id}};
    return out;
}

Result<RenderedSnapshot> snapshot_window(const DesktopSession& session, const DesktopWindow& window,
                                         const Interruption& interruption) {
    const Json data = KOVA_TRY(call_sidecar(session,
                                            {"snapshot", "--app", window.app, "--window-id", window.window_id,
                                             "--max-depth", "22", "--timeout-ms", "6000"},
                                            interruption));
    auto same_text = [](const Json& object, const char* key, const std::string& expected) {
        if (!object.is_object()) return false;
        auto found = object.find(key);
        return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
    };
    // Stands in for a missing window object, so the comparisons below fail instead of reading an
    // absent key. It must outlive the reference bound to it.
    const Json empty = Json::object();
    const Json& described = data.is_object() && data.contains("window") ? data["window"] : empty;
    // The title must match as well, so a window renamed since it was listed is refused.
    if (!same_text(data, "app", window.app) || !same_text(described, "id", window.window_id) ||
        !same_text(described, "title", window.title))
        return Error("The selected window changed during inspection.");
    const std::string* snapshot_id = text_member(data, "snapshot_id");
    // With at most 79 bytes here the prefix is at most 82, which leaves 37 digits within the 119
    // bytes valid_reference allows.
    if (!snapshot_id || snapshot_id->empty() || snapshot_id->size() > 79)
        return Error("The desktop tool returned no snapshot identity.");
    auto tree = data.find("tree");
    if (tree == data.end() || !tree->is_object()) return Error("The window has no readable accessibility tree.");
    // Comes after the snapshot so that a window that changed or closed while it was being read is
    // noticed before its tree is used.
    KOVA_TRY(verify_window_target(session, window, interruption));
    auto complete = data.find("complete");
    // A missing or non-boolean flag counts as incomplete.
    const bool whole = complete != data.end() && complete->is_boolean() && complete->get<bool>();
    return render_ax_snapshot(*tree, window.target_id, *snapshot_id, whole);
}

}  // namespace kova_desktop::utility::desktop_tools
