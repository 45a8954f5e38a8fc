// The sign-in code on the system clipboard: readable as text, and marked so
// that clipboard managers skip it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "desktop_session.hpp"
#include "shell/clipboard.hpp"

namespace kova_desktop::shell {
namespace {

// Asks the clipboard's current owner which targets it offers and looks for the atom of `name`
// among them. An owner that delivers no list counts as not having the target.
bool has_target(GtkClipboard* clipboard, const char* name) {
    GdkAtom* targets = nullptr;
    gint count = 0;
    bool found = false;
    if (gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) {
        GdkAtom wanted = gdk_atom_intern(name, FALSE);
        for (gint i = 0; i < count; ++i) found = found || targets[i] == wanted;
        g_free(targets);
    }
    return found;
}

TEST(ConcealedClipboard, CodeIsTextAndCarriesThePasswordHint) {
    kova_e2e::X11Display display(800, 600);
    // Must come before gtk_init_check, because GTK opens the display that DISPLAY names at that
    // moment.
    setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    ASSERT_TRUE(copy_concealed_text("482913").ok());
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "482913");
    g_free(text);
    EXPECT_TRUE(has_target(clipboard, "x-kde-passwordManagerHint"));

    // Being listed as a target is not enough: the contents are fetched too, since the hint's value
    // has to be "secret".
    GtkSelectionData* hint =
        gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern("x-kde-passwordManagerHint", FALSE));
    ASSERT_NE(hint, nullptr);
    gint length = 0;
    const guchar* data = gtk_selection_data_get_data_with_length(hint, &length);
    // Selection data is a counted run of bytes, so the string is built from pointer and length
    // instead of relying on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)), "secret");
    gtk_selection_data_free(hint);

    // A later copy replaces the earlier one.
    ASSERT_TRUE(copy_concealed_text("000111").ok());
    text = gtk_clipboard_wait_for_text(clipboard);
    EXPECT_STREQ(text, "000111");
    g_free(text);
}

}  // namespace
}  // namespace kova_desktop::shell
