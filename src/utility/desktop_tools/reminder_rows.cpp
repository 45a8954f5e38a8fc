/*
 * Walks a snapshot tree once, sorts the reminder title fields it finds into drafts and saved rows,
 * and counts them by title. collect_reminder_rows fills a ReminderRows; the title tests below read
 * only that result, so they are no fresher than the tree it was given. A field qualifies by the
 * roles above it and the actions it offers, not by its text alone. Counts are kept rather than
 * mere presence, so that a duplicated title can be told from a single one.
 */
#include "utility/desktop_tools/reminder_rows.hpp"

#include <vector>

namespace kova_desktop::utility::desktop_tools {
namespace {

using Json = nlohmann::json;

std::string role_of(const Json& node) {
    auto role = node.find("role");
    return role != node.end() && role->is_string() ? role->get<std::string>() : std::string();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A non-blank title without control characters (C0, DEL and C1).
bool usable_title(const std::string& value) {
    // The cap is in bytes, not characters; exactly 2000 still passes.
    if (value.size() > 2000) return false;
    bool any = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F are written C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < value.size()) {
            // For example, C2 85 is refused, while C2 A0, the no-break space, passes and counts as
            // non-blank.
            unsigned char next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
        if (!blank(static_cast<char>(c))) any = true;
    }
    return any;
}

struct Frame {
    const Json* node;
    std::vector<std::string> ancestors;  // nearest last
};

}  // namespace

// The match is exact and case-sensitive. Anything but an array answers false, and elements that
// are not text are passed over.
bool json_array_has_text(const Json& array, const std::string& text) {
    if (!array.is_array()) return false;
    for (const auto& element : array)
        if (element.is_string() && element.get_ref<const std::string&>() == text) return true;
    return false;
}

bool states_have_focused(const Json& array) { return json_array_has_text(array, "focused"); }

ReminderRows collect_reminder_rows(const Json& tree) {
    ReminderRows rows;
    std::vector<std::pair<const Json*, std::vector<std::string>>> stack;
    stack.push_back({&tree, {}});
    while (!stack.empty()) {
        // The entry is moved out before the pop destroys it; a reference into the stack would
        // dangle.
        auto [node, ancestors] = std::move(stack.back());
        stack.pop_back();
        if (!node->is_object()) continue;
        const std::string role = role_of(*node);
        const std::size_t n = ancestors.size();
        auto value = node->find("value");
        auto actions = node->find("available_actions");
        // The roles must be adjacent: a path ending in treeitem, cell, group matches, but a second
        // group below the cell does not. The end() tests stand before the dereferences they guard.
        const bool row_field = role == "textfield" && n >= 3 && ancestors[n - 1] == "group" &&
                               ancestors[n - 2] == "cell" && ancestors[n - 3] == "treeitem" &&
                               value != node->end() && value->is_string() &&
                               usable_title(value->get_ref<const std::string&>()) && actions != node->end() &&
                               json_array_has_text(*actions, "SetValue") && json_array_has_text(*actions, "SetFocus");
        if (row_field) {
            const std::string& title = value->get_ref<const std::string&>();
            if (json_array_has_text(*actions, "TypeText")) {
                ++rows.editable_titles[title];
                auto states = node->find("states");
                auto ref = node->find("ref_id");
                // A focused draft without a text ref_id still counts as editable but gets no entry
                // in focused_titles.
                if (states != node->end() && states_have_focused(*states) && ref != node->end() && ref->is_string())
                    rows.focused_titles[ref->get<std::string>()] = title;
            } else {
                ++rows.saved_titles[title];
            }
        }
        auto children = node->find("children");
        if (children != node->end() && children->is_array()) {
            std::vector<std::string> inner = ancestors;
            inner.push_back(role);
            // Pushed in reverse so that the first child is walked first.
            for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back({&*it, inner});
        }
    }
    return rows;
}

std::optional<std::string> focused_reminder_title(const ReminderRows& rows, const std::string& reference) {
    auto found = rows.focused_titles.find(reference);
    if (found == rows.focused_titles.end()) return std::nullopt;
    return found->second;
}

// A saved row with the title refuses first, since a later save could not be told from it. Then
// exactly one draft may hold the title and exactly one editor may be focused, so two drafts named
// "Milk" give a count of 2 and are refused.
Status check_reminder_title(const ReminderRows& rows, const std::string& title) {
    if (rows.saved_titles.count(title))
        return Error("This window already contains a saved reminder with this title. No Return was sent.");
    auto editable = rows.editable_titles.find(title);
    if (editable != rows.editable_titles.end() && editable->second == 1 && rows.focused_titles.size() == 1 &&
        rows.focused_titles.begin()->second == title)
        return {};
    return Error("The focused reminder title changed. Inspect the draft again. No Return was sent.");
}

// A draft still holding the title means the editor has not closed, so the save does not count yet;
// two saved rows with the title fail as well.
bool reminder_saved_once(const ReminderRows& rows, const std::string& title) {
    auto saved = rows.saved_titles.find(title);
    return saved != rows.saved_titles.end() && saved->second == 1 && !rows.editable_titles.count(title);
}

}  // namespace kova_desktop::utility::desktop_tools
