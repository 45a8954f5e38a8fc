#pragma once
// The role names the application reads in a snapshot: one word per kind of
// control ("button", "textfield", "treeitem", "cell", "group"), whatever the
// toolkit calls it. The application recognises some controls by these names
// alone (the rows of a reminders list, text areas), so every toolkit role is
// mapped here once, and only here.

#include <atspi/atspi.h>

#include <string>

namespace agent_desktop {

// `multi_line` tells a text area from a one-line text field.
std::string role_name(AtspiRole role, bool multi_line);

}  // namespace agent_desktop
