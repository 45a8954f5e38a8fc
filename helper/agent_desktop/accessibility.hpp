#pragma once
// AT-SPI 2 through libatspi: the applications on the accessibility bus and
// what an element says about itself.

#include <X11/Xlib.h>
#include <atspi/atspi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outcome.hpp"

namespace agent_desktop {

struct ObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;
using Element = Ref<AtspiAccessible>;

// Connects to the accessibility bus of this desktop session; without one no
// window can be read, which answers PERM_DENIED. `display` tells where the
// session announces its bus.
Fault connect_accessibility(Display* display);

struct AccessibleApplication {
    Element root;
    unsigned pid = 0;
};
// The applications registered on the bus.
Outcome<std::vector<AccessibleApplication>> accessible_applications();

// The element's children, in order; elements that vanish meanwhile are
// left out.
std::vector<Element> children_of(AtspiAccessible* element, int limit);

// Where the element lives: its application's bus name and its object path.
// Both stay the same while the element exists and are never given to
// another element, which makes them the reference to it.
std::string bus_name_of(AtspiAccessible* element);
std::string object_path_of(AtspiAccessible* element);

std::optional<std::string> name_of(AtspiAccessible* element);
std::optional<std::string> description_of(AtspiAccessible* element);

// The element's role name as the application reads it ("button",
// "textfield"; see role_names.hpp).
std::string role_of(AtspiAccessible* element);

// Fields whose text is secret: their value is never read.
bool is_secure(AtspiAccessible* element);
bool has_state(AtspiAccessible* element, AtspiStateType state);
std::vector<std::string> state_words(AtspiAccessible* element);

// The element's text or number, at most `limit` characters of text.
std::optional<std::string> value_of(AtspiAccessible* element, int limit);

// Action names of the element (as the toolkit calls them), then SetValue,
// SetFocus and TypeText where the element takes them.
std::vector<std::string> action_words(AtspiAccessible* element);

struct Bounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<Bounds> bounds_of(AtspiAccessible* element);

}  // namespace agent_desktop
