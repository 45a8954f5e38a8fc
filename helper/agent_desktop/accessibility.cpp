/*
 * Reads the accessibility tree of a desktop session through libatspi and turns it into strings,
 * numbers and owned handles. connect_accessibility has to run first, since it initialises the
 * library and checks that the bus answers. accessible_applications then yields the root elements,
 * and children_of walks down from them. The readers of single elements borrow the pointer and
 * store nothing between calls, so two answers about one element may differ if it changes in
 * between. Library errors pass through CallError and end as a Failure, an empty optional, a
 * fallback word or a skipped entry.
 */
#include "accessibility.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "role_names.hpp"

namespace agent_desktop {
namespace {

struct ErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};

// Collects a libatspi error and tells whether there was one.
class CallError {
public:
    // GLib expects the pointer to be null before a call that may set it, so failed() must run
    // between two calls that share one CallError.
    GError** out() { return &raw_; }
    // Asking also frees and clears the error, which makes the object ready for the next call; a
    // second question about the same call answers false.
    bool failed() {
        bool failed = raw_ != nullptr;
        ErrorFree{}(raw_);
        raw_ = nullptr;
        return failed;
    }
    ~CallError() { ErrorFree{}(raw_); }

private:
    GError* raw_ = nullptr;
};

// Takes ownership of the text and frees it after copying. Null becomes nullopt, while an empty
// string stays a present, empty value.
std::optional<std::string> owned_text(gchar* text) {
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

// State nicks keep their hyphens ("multi-line").
std::string enum_nick(GType type, int value) {
    // The reference keeps the class and its value table loaded while the nick is copied out; an
    // unknown value gives an empty string.
    auto* enum_class = static_cast<GEnumClass*>(g_type_class_ref(type));
    GEnumValue* found = g_enum_get_value(enum_class, value);
    std::string nick = found && found->value_nick ? found->value_nick : "";
    g_type_class_unref(enum_class);
    return nick;
}

// Roles whose value is read as text first; value_of goes straight to the number interface for the
// others.
bool is_text_role(AtspiRole role) {
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PARAGRAPH ||
           role == ATSPI_ROLE_DOCUMENT_TEXT || role == ATSPI_ROLE_DOCUMENT_FRAME || role == ATSPI_ROLE_TERMINAL ||
           role == ATSPI_ROLE_SPIN_BUTTON || role == ATSPI_ROLE_COMBO_BOX;
}

// The states worth telling, in the order the reply lists them.
constexpr std::array<AtspiStateType, 16> told_states = {
    ATSPI_STATE_FOCUSED,    ATSPI_STATE_FOCUSABLE, ATSPI_STATE_CHECKED,   ATSPI_STATE_INDETERMINATE,
    ATSPI_STATE_SELECTED,   ATSPI_STATE_SELECTABLE, ATSPI_STATE_EXPANDED, ATSPI_STATE_EXPANDABLE,
    ATSPI_STATE_EDITABLE,   ATSPI_STATE_READ_ONLY, ATSPI_STATE_MULTI_LINE, ATSPI_STATE_PRESSED,
    ATSPI_STATE_ENABLED,    ATSPI_STATE_MODAL,     ATSPI_STATE_CHECKABLE, ATSPI_STATE_SHOWING,
};

// A variable that is set but empty counts as missing.
bool nonempty_variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool session_announces_bus(Display* display) {
    if (nonempty_variable("AT_SPI_BUS_ADDRESS") || nonempty_variable("DBUS_SESSION_BUS_ADDRESS")) return true;
    // True asks only for an existing atom, so None means the property cannot be on the root window
    // and the query can be skipped.
    Atom property = XInternAtom(display, "AT_SPI_BUS", True);
    if (property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Success alone is not enough: X also returns it for a missing property, with the type left at
    // None. Only the presence of data matters here, not its content.
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &remaining, &data) == Success &&
                 type != None && count > 0;
    if (data) XFree(data);
    return found;
}

}  // namespace

Fault connect_accessibility(Display* display) {
    // Without a session, the bus library would start a session bus (and an
    // accessibility bus with it) of its own that outlives this process.
    if (!session_announces_bus(display)) return Failure{codes::permission_denied, "The accessibility bus is not available."};
    // atspi_init returns 0 on success and 1 when it was already initialised, so only larger values
    // are errors.
    if (atspi_init() > 1) return Failure{codes::permission_denied, "The accessibility bus is not available."};
    Element desktop(atspi_get_desktop(0));
    CallError error;
    if (!desktop) return Failure{codes::permission_denied, "The accessibility bus is not available."};
    // The count is thrown away; the call is made to see whether the bus really answers.
    atspi_accessible_get_child_count(desktop.get(), error.out());
    if (error.failed()) return Failure{codes::permission_denied, "The accessibility bus is not available."};
    return std::nullopt;
}

Outcome<std::vector<AccessibleApplication>> accessible_applications() {
    Element desktop(atspi_get_desktop(0));
    if (!desktop) return Failure{codes::permission_denied, "The accessibility bus is not available."};
    std::vector<AccessibleApplication> applications;
    for (auto& root : children_of(desktop.get(), 4096)) {
        CallError error;
        unsigned pid = atspi_accessible_get_process_id(root.get(), error.out());
        // An application that cannot tell its process id is left out, and the rest are still
        // listed.
        if (error.failed()) continue;
        applications.push_back({std::move(root), pid});
    }
    return applications;
}

// Positions in the result can differ from child indexes: if child 1 of 3 fails, child 2 lands at
// position 1. With 5 children and a limit of 3, only indexes 0 to 2 are asked.
std::vector<Element> children_of(AtspiAccessible* element, int limit) {
    std::vector<Element> children;
    CallError error;
    int count = atspi_accessible_get_child_count(element, error.out());
    if (error.failed() || count <= 0) return children;
    count = std::min(count, limit);
    for (int i = 0; i < count; ++i) {
        Element child(atspi_accessible_get_child_at_index(element, i, error.out()));
        if (error.failed() || !child) continue;
        children.push_back(std::move(child));
    }
    return children;
}

std::string bus_name_of(AtspiAccessible* element) {
    auto* object = ATSPI_OBJECT(element);
    return object->app && object->app->bus_name ? object->app->bus_name : "";
}

std::string object_path_of(AtspiAccessible* element) {
    auto* object = ATSPI_OBJECT(element);
    return object->path ? object->path : "";
}

std::optional<std::string> name_of(AtspiAccessible* element) {
    CallError error;
    auto name = owned_text(atspi_accessible_get_name(element, error.out()));
    if (error.failed()) return std::nullopt;
    return name;
}

std::optional<std::string> description_of(AtspiAccessible* element) {
    CallError error;
    auto description = owned_text(atspi_accessible_get_description(element, error.out()));
    if (error.failed()) return std::nullopt;
    return description;
}

std::string role_of(AtspiAccessible* element) {
    CallError error;
    AtspiRole role = atspi_accessible_get_role(element, error.out());
    if (error.failed()) return "unknown";
    // The multi-line state goes along because the role alone does not settle the name.
    return role_name(role, has_state(element, ATSPI_STATE_MULTI_LINE));
}

bool is_secure(AtspiAccessible* element) {
    CallError error;
    AtspiRole role = atspi_accessible_get_role(element, error.out());
    // An element that cannot say what it is counts as secret.
    if (error.failed()) return true;
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool has_state(AtspiAccessible* element, AtspiStateType state) {
    // A missing state set reads as false, so callers cannot tell it from a state that is not set.
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    return states && atspi_state_set_contains(states.get(), state);
}

std::vector<std::string> state_words(AtspiAccessible* element) {
    std::vector<std::string> words;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    if (!states) return words;
    for (auto state : told_states)
        if (atspi_state_set_contains(states.get(), state)) words.push_back(enum_nick(ATSPI_TYPE_STATE_TYPE, state));
    return words;
}

std::optional<std::string> value_of(AtspiAccessible* element, int limit) {
    // This check must stay ahead of the reads below, because both the text and the number
    // interface could reveal a secret.
    if (is_secure(element)) return std::nullopt;
    CallError error;
    AtspiRole role = atspi_accessible_get_role(element, error.out());
    if (error.failed()) return std::nullopt;
    if (is_text_role(role)) {
        Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
        // Without a text interface the element falls through to the number below; a failed text
        // read ends with nullopt instead.
        if (text) {
            int count = atspi_text_get_character_count(text.get(), error.out());
            if (error.failed()) return std::nullopt;
            // The limit counts characters, not bytes: with 500 characters and a limit of 200,
            // offsets 0 to 199 are read, which may take more than 200 bytes in UTF-8.
            auto value = owned_text(atspi_text_get_text(text.get(), 0, std::min(count, limit), error.out()));
            if (error.failed()) return std::nullopt;
            return value;
        }
    }
    Ref<AtspiValue> number(atspi_accessible_get_value_iface(element));
    if (number) {
        auto text = owned_text(atspi_value_get_text(number.get(), error.out()));
        // failed() comes first in the condition so that the error is cleared before the numeric
        // read below, which serves as the fallback for failed or empty text.
        if (!error.failed() && text && !text->empty()) return text;
        double current = atspi_value_get_current_value(number.get(), error.out());
        if (error.failed()) return std::nullopt;
        char buffer[64];
        // Writes a decimal point whatever the locale; 50.0 becomes "50" and 0.25 becomes "0.25".
        g_ascii_formatd(buffer, sizeof buffer, "%.15g", current);
        return std::string(buffer);
    }
    return std::nullopt;
}

std::vector<std::string> action_words(AtspiAccessible* element) {
    std::vector<std::string> words;
    CallError error;
    Ref<AtspiAction> action(atspi_accessible_get_action_iface(element));
    if (action) {
        int count = atspi_action_get_n_actions(action.get(), error.out());
        // If the count fails, the toolkit's names are skipped but the words added below still
        // follow.
        if (!error.failed())
            for (int i = 0; i < std::min(count, 32); ++i) {
                auto name = owned_text(atspi_action_get_action_name(action.get(), i, error.out()));
                if (!error.failed() && name && !name->empty()) words.push_back(*name);
            }
    }
    bool editable = has_state(element, ATSPI_STATE_EDITABLE);
    Ref<AtspiEditableText> editable_text(atspi_accessible_get_editable_text_iface(element));
    Ref<AtspiValue> number(atspi_accessible_get_value_iface(element));
    // A focusable slider with only a number interface gets SetValue and SetFocus; a focusable,
    // editable text field gets TypeText as well.
    if ((editable_text && editable) || number) words.push_back("SetValue");
    if (has_state(element, ATSPI_STATE_FOCUSABLE)) words.push_back("SetFocus");
    if (editable_text && editable) words.push_back("TypeText");
    return words;
}

std::optional<Bounds> bounds_of(AtspiAccessible* element) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(element));
    if (!component) return std::nullopt;
    CallError error;
    // The rectangle is in screen coordinates, not relative to the window, and belongs to the
    // caller, so it is copied and then freed.
    AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
    if (error.failed() || !rect) return std::nullopt;
    Bounds bounds{rect->x, rect->y, rect->width, rect->height};
    g_free(rect);
    return bounds;
}

}  // namespace agent_desktop
