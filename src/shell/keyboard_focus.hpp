#pragma once
// Keys and focus of our windows as the X server sees them, where GTK's own
// view misleads.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kova_desktop::shell {

// Pages see the Super key as metaKey. On a standard X11 keymap Super is on
// mod4 and WebKitGTK reads only GDK's Meta bit, so without this a page sees
// Super+K as a plain "k".
void report_super_as_meta(WebKitWebView* view);

// Whether the X server's input focus is in the window. While a key grab is
// active (a global chord, ours or another program's, is held down) GTK calls
// the window inactive, yet the focus has not moved and comes back when the
// key is let go.
bool holds_input_focus(GtkWindow* window);

// The window's X window id; 0 before it is realized or off X11.
unsigned long x11_window_id(GtkWindow* window);

// While installed, a dialog that closes with the keyboard focus gives the
// focus back to the window it belongs to, when that window is one of ours
// (its "kova-shell" data is `shell`) and still shown. Window managers do not
// all do this themselves: some pass the focus to the next window in their
// list and skip one kept out of the task list, as the launcher is. Answers
// the hook's id for remove_dialog_focus_return.
gulong return_focus_after_dialogs(gpointer shell);
void remove_dialog_focus_return(gulong hook);

}  // namespace kova_desktop::shell
