// The actions on one referenced element (click, set-value, type, check,
// uncheck, select, expand, collapse) and the two questions about one (is …
// --property focused, get … --property value). Each goes through the
// element's own accessibility interfaces; typing through key events happens
// only when the element has the keyboard focus.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <thread>

#include "commands.hpp"
#include "element_lookup.hpp"
#include "key_input.hpp"

namespace agent_desktop {
namespace {

// Calls here write a GError into a raw pointer that a CallError takes over straight after, so
// every return path frees it. GLib expects the pointer to be null before a call, hence the resets
// where one function uses it again.
struct ErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using CallError = std::unique_ptr<GError, ErrorFree>;

Failure unsupported(const std::string& what) { return {codes::unsupported, "The element cannot " + what + "."}; }
Failure refused_by_application() { return {codes::failed, "The application refused the action."}; }

// Runs the first of the element's actions whose name is among `names`, in
// the order of `names`.
Fault run_named_action(AtspiAccessible* element, std::initializer_list<const char*> names, const std::string& what) {
    Ref<AtspiAction> action(atspi_accessible_get_action_iface(element));
    if (!action) return unsupported(what);
    GError* raw = nullptr;
    int count = atspi_action_get_n_actions(action.get(), &raw);
    CallError error(raw);
    if (error || count <= 0) return unsupported(what);
    // The names are the outer loop, so their order is the preference: for "click", an element that
    // lists "press" at 0 and "click" at 1 has action 1 run. The first match decides; if it is
    // refused, no later name is tried.
    for (const char* wanted : names)
        for (int i = 0; i < count; ++i) {
            raw = nullptr;
            gchar* name = atspi_action_get_action_name(action.get(), i, &raw);
            CallError name_error(raw);
            // The name is copied into a string for the comparison, so it can be freed before
            // either way out of the loop; g_free accepts null.
            bool match = name && std::string(name) == wanted;
            g_free(name);
            if (!match) continue;
            raw = nullptr;
            gboolean done = atspi_action_do_action(action.get(), i, &raw);
            CallError do_error(raw);
            if (do_error || !done) return refused_by_application();
            return std::nullopt;
        }
    return unsupported(what);
}

bool is_checkable(AtspiAccessible* element) {
    // The state alone is enough; the role is asked only for an element that does not report the
    // state. A failed role call counts as not checkable.
    if (has_state(element, ATSPI_STATE_CHECKABLE)) return true;
    GError* raw = nullptr;
    AtspiRole role = atspi_accessible_get_role(element, &raw);
    CallError error(raw);
    return !error && (role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
                      role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM);
}

Fault set_checked(AtspiAccessible* element, bool checked) {
    if (!is_checkable(element)) return unsupported(checked ? "be checked" : "be unchecked");
    // The action below flips the state, so an element that is already as wanted must be left
    // alone: "check" on a checked box would otherwise uncheck it. It also makes repeating the
    // command harmless.
    if (has_state(element, ATSPI_STATE_CHECKED) == checked) return std::nullopt;
    return run_named_action(element, {"toggle", "click", "press", "activate"}, "be toggled");
}

Fault set_expanded(AtspiAccessible* element, bool expanded) {
    bool is_expanded = has_state(element, ATSPI_STATE_EXPANDED);
    // An element that is expanded right now counts as expandable even if it does not report that
    // state, so it can still be collapsed.
    if (!has_state(element, ATSPI_STATE_EXPANDABLE) && !is_expanded) return unsupported("expand or collapse");
    if (is_expanded == expanded) return std::nullopt;
    // The name for the exact direction comes first. The others may merely switch between the two
    // states, which gives the right result because the check above has shown that the element is
    // in the opposite one.
    return run_named_action(element,
                            {expanded ? "expand" : "collapse", "expand or contract", "toggle", "activate", "click"},
                            "expand or collapse");
}

Failure not_taken() { return {codes::failed, "The application did not take the change."}; }

// An action's effect may reach the element a moment later; its state is read
// again until it holds or the run's deadline is near.
bool settles(const std::function<bool()>& holds, std::chrono::steady_clock::time_point deadline) {
    // The 300 ms kept back leave time to send the failure before the run's deadline. With 10 s
    // left, polling stops after 2 s; with 1 s left, after 700 ms; with 200 ms left, the stop is
    // already past and the state is read just once.
    auto stop = std::min(deadline - std::chrono::milliseconds(300), std::chrono::steady_clock::now() + std::chrono::seconds(2));
    // The condition is read before the clock, so it gets at least one reading, and one last
    // reading after the final sleep.
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= stop) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

AtspiRole role_code(AtspiAccessible* element) {
    GError* raw = nullptr;
    AtspiRole role = atspi_accessible_get_role(element, &raw);
    CallError error(raw);
    // A failed call gives a role that equals none of those chooser_of compares with, so it is
    // handled like an ordinary parent.
    return error ? ATSPI_ROLE_INVALID : role;
}

Element parent_of(AtspiAccessible* element) {
    GError* raw = nullptr;
    Element parent(atspi_accessible_get_parent(element, &raw));
    CallError error(raw);
    return error ? nullptr : std::move(parent);
}

// Where an item is chosen: a combo box's items sit in its pop-up menu, whose
// own selection only highlights an item, so the combo box chooses them;
// elsewhere the parent that keeps a selection.
struct Chooser {
    // A null selection means that no chooser was found, and select then falls back to the
    // element's own actions. The index is meaningful only beside a selection.
    Ref<AtspiSelection> selection;
    int index = -1;
};

Chooser chooser_of(AtspiAccessible* element) {
    Element parent = parent_of(element);
    if (!parent) return {};
    GError* raw = nullptr;
    // The index is the item's place in its direct parent. For a combo box it is passed on
    // unchanged to the combo box's selection: the third item of the pop-up menu has index 2 there
    // as well.
    int index = atspi_accessible_get_index_in_parent(element, &raw);
    CallError index_error(raw);
    if (index_error || index < 0) return {};
    // Only a menu directly inside a combo box is skipped over. An item of any other menu stays
    // with that menu's own selection, if it has one.
    if (role_code(parent.get()) == ATSPI_ROLE_MENU) {
        Element owner = parent_of(parent.get());
        if (owner && role_code(owner.get()) == ATSPI_ROLE_COMBO_BOX)
            return {Ref<AtspiSelection>(atspi_accessible_get_selection_iface(owner.get())), index};
    }
    return {Ref<AtspiSelection>(atspi_accessible_get_selection_iface(parent.get())), index};
}

bool chosen(const Chooser& chooser) {
    GError* raw = nullptr;
    gboolean selected = atspi_selection_is_child_selected(chooser.selection.get(), chooser.index, &raw);
    CallError error(raw);
    // A failed reading counts as not chosen, so select goes on to choose the item, and settles
    // keeps asking until its time is up.
    return !error && selected;
}

// Through the selection that owns the item when there is one, read back
// afterwards; else the element's own action.
Fault select(AtspiAccessible* element, std::chrono::steady_clock::time_point deadline) {
    Chooser chooser = chooser_of(element);
    if (chooser.selection) {
        // An item that is already chosen is left alone, so the application gets no second
        // selection request.
        if (chosen(chooser)) return std::nullopt;
        GError* raw = nullptr;
        gboolean done = atspi_selection_select_child(chooser.selection.get(), chooser.index, &raw);
        CallError error(raw);
        if (error || !done) return refused_by_application();
        if (!settles([&] { return chosen(chooser); }, deadline)) return not_taken();
        return std::nullopt;
    }
    // Reached only when neither parent offers a selection. Here success means that the application
    // accepted the action; no selection exists to read back.
    return run_named_action(element, {"select", "activate", "click", "press"}, "be selected");
}

// Gives no value when the text cannot be read, which differs from an empty text. Compared with a
// string, no value is never equal, so set_value treats unreadable text as a change that has not
// arrived, even when the wanted text is empty.
std::optional<std::string> whole_text(AtspiAccessible* element) {
    Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
    if (!text) return std::nullopt;
    GError* raw = nullptr;
    int count = atspi_text_get_character_count(text.get(), &raw);
    CallError count_error(raw);
    if (count_error) return std::nullopt;
    raw = nullptr;
    // The range is given in characters, which is why the end is the character count and not a
    // length in bytes.
    gchar* contents = atspi_text_get_text(text.get(), 0, count, &raw);
    CallError error(raw);
    if (error || !contents) return std::nullopt;
    std::string result(contents);
    g_free(contents);
    return result;
}

// A control that holds a number (a spin button, a slider) takes it through
// its value, which the application hears; its text would only change what
// it shows. Either is read back: a control that kept another value, or
// clamped the number, did not take the change.
Fault set_value(AtspiAccessible* element, const std::string& value, std::chrono::steady_clock::time_point deadline) {
    // The value interface is asked for first and decides alone: an element that has it never falls
    // through to the text branch, even if it is editable as well.
    Ref<AtspiValue> number(atspi_accessible_get_value_iface(element));
    if (number) {
        double parsed = 0;
        auto [end, parse_error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // The whole string must be a number: "12px" stops at "p" and is refused. from_chars also
        // reads "inf" and "nan", so these need the separate test. All this happens before the
        // application is called.
        if (parse_error != std::errc() || end != value.data() + value.size() || !std::isfinite(parsed))
            return Failure{codes::invalid_arguments, "The element takes a number."};
        GError* raw = nullptr;
        gboolean done = atspi_value_set_current_value(number.get(), parsed, &raw);
        CallError error(raw);
        if (error || !done) return refused_by_application();
        auto holds = [&] {
            // The lambda may run many times, so each reading starts with its own null error
            // pointer.
            GError* read_raw = nullptr;
            double current = atspi_value_get_current_value(number.get(), &read_raw);
            CallError read_error(read_raw);
            // The tolerance absorbs rounding on the application's side and grows with the number:
            // 1e-9 for anything up to 1, but 0.001 for 1000000. A spin button that clamps 150 to
            // 100 is off by 50 and fails.
            return !read_error && std::abs(current - parsed) <= 1e-9 * std::max(1.0, std::abs(parsed));
        };
        if (!settles(holds, deadline)) return not_taken();
        return std::nullopt;
    }
    Ref<AtspiEditableText> text(atspi_accessible_get_editable_text_iface(element));
    // The interface alone does not prove that the text can be changed now, so the state is asked
    // as well.
    if (text && has_state(element, ATSPI_STATE_EDITABLE)) {
        GError* raw = nullptr;
        gboolean done = atspi_editable_text_set_text_contents(text.get(), value.c_str(), &raw);
        CallError error(raw);
        if (error || !done) return refused_by_application();
        // The text must match exactly; an application that reformats what it was given ends in
        // not_taken once the time is up.
        if (!settles([&] { return whole_text(element) == value; }, deadline)) return not_taken();
        return std::nullopt;
    }
    return unsupported("take a value");
}

// At the caret when the element edits its text itself; as key presses only
// when the element has the keyboard focus, so no key can reach another one.
Fault type_text(Display* display, AtspiAccessible* element, const std::string& value) {
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element));
    if (editable && has_state(element, ATSPI_STATE_EDITABLE)) {
        Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
        GError* raw = nullptr;
        // Without a text interface the caret is -1, which leads into the fallback below.
        int caret = text ? atspi_text_get_caret_offset(text.get(), &raw) : -1;
        CallError caret_error(raw);
        // With no usable caret the text goes to the end: the character count serves as the offset.
        // If that cannot be read either, the text goes to the start, at 0.
        if (caret_error || caret < 0) {
            raw = nullptr;
            caret = text ? atspi_text_get_character_count(text.get(), &raw) : 0;
            CallError count_error(raw);
            if (count_error) caret = 0;
        }
        raw = nullptr;
        gboolean done = atspi_editable_text_insert_text(editable.get(), caret, value.c_str(),
                                                        static_cast<int>(value.size()), &raw);
        CallError error(raw);
        if (error || !done) return refused_by_application();
        return std::nullopt;
    }
    // XTest keys cannot be aimed at an element, so the focus is checked immediately before they
    // are sent.
    if (!has_state(element, ATSPI_STATE_FOCUSED)) return unsupported("take typed text without the keyboard focus");
    return type_keys(display, value);
}

// The gate for commands that operate an element or read its value: a secret field is turned away
// here, before its content or actions are touched. query_state looks the element up directly
// because it reports states and no content.
Outcome<Element> usable_element(const Invocation& call, const std::string& reference) {
    auto element = find_referenced_element(call.display, reference);
    if (!element.ok()) return element.failure();
    if (is_secure(element.value().get()))
        return Failure{codes::secure_field, "Secret fields are neither read nor operated."};
    return element;
}

}  // namespace

Outcome<Json> act(const Invocation& call) {
    const std::string& action = call.line.command;
    // The first positional word exists because the shapes that lead here demand it. set-value and
    // type demand two, which is what allows positional[1] below; a new action with a text needs
    // such a shape too.
    const std::string& reference = call.line.positional[0];
    auto element = usable_element(call, reference);
    if (!element.ok()) return element.failure();
    AtspiAccessible* target = element.value().get();

    // An empty fault means success, so each branch only has to assign its result.
    Fault fault;
    if (action == "click")
        fault = run_named_action(target, {"click", "press", "activate", "toggle", "jump", "open"}, "be clicked");
    else if (action == "check" || action == "uncheck")
        fault = set_checked(target, action == "check");
    else if (action == "expand" || action == "collapse")
        fault = set_expanded(target, action == "expand");
    else if (action == "select")
        fault = select(target, call.deadline);
    else if (action == "set-value")
        fault = set_value(target, call.line.positional[1], call.deadline);
    else if (action == "type")
        fault = type_text(call.display, target, call.line.positional[1]);
    else
        fault = Failure{codes::invalid_arguments, "Unknown action."};
    if (fault) return *fault;
    return Json{{"ref", reference}, {"action", action}};
}

Outcome<Json> query_state(const Invocation& call) {
    // The option can be dereferenced without a null test because the shape of "is" lists
    // --property as required and check_shape has run before.
    if (*call.line.option("--property") != "focused")
        return Failure{codes::invalid_arguments, "Only the property focused can be asked with is."};
    const std::string& reference = call.line.positional[0];
    auto element = find_referenced_element(call.display, reference);
    if (!element.ok()) return element.failure();
    // "applicable" tells whether the element can take the focus at all, so a false "result" can be
    // told from a question that makes no sense for it.
    return Json{{"ref", reference},
                {"result", has_state(element.value().get(), ATSPI_STATE_FOCUSED)},
                {"applicable", has_state(element.value().get(), ATSPI_STATE_FOCUSABLE)}};
}

Outcome<Json> query_value(const Invocation& call) {
    if (*call.line.option("--property") != "value")
        return Failure{codes::invalid_arguments, "Only the property value can be asked with get."};
    const std::string& reference = call.line.positional[0];
    auto element = usable_element(call, reference);
    if (!element.ok()) return element.failure();
    auto value = value_of(element.value().get(), 1 << 20);
    // A value that cannot be had is sent as null, which the caller can tell from an empty string.
    return Json{{"ref", reference}, {"value", value ? Json(*value) : Json(nullptr)}};
}

}  // namespace agent_desktop
