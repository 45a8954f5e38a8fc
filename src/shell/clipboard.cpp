/*
 * Offers one string on the desktop's clipboard together with a hint target and serves both on
 * demand. GTK calls `provide` when a program asks for one of the offered targets, and `release`
 * once the offer ends.
 */
#include "shell/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace kova_desktop::shell {
namespace {

constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";

// GTK hands the number registered with a target back to `provide`, which tells the two kinds of
// request apart by it.
enum Target : guint { plain_text = 1, password_hint = 2 };

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer owned) {
    if (info == password_hint) {
        static const char secret[] = "secret";
        // The 8 is the number of bits in a unit; the length leaves out the terminating zero, so 6
        // bytes are sent.
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(secret), sizeof secret - 1);
        return;
    }
    const auto* text = static_cast<const std::string*>(owned);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void release(GtkClipboard*, gpointer owned) { std::unique_ptr<std::string> text(static_cast<std::string*>(owned)); }

}  // namespace

Status copy_concealed_text(std::string_view text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return Error("No display");
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, plain_text);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHint), 0, password_hint);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);

    // GTK owns the copy from here and frees it through `release` when the
    // clipboard changes hands.
    auto owned = std::make_unique<std::string>(text);
    gboolean taken =
        gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), &provide, &release, owned.get());
    gtk_target_table_free(targets, count);
    if (!taken) return Error("The clipboard refused the text");
    // Given up only after success: when GTK refuses, it does not call `release`, and the early
    // return above still frees the copy.
    owned.release();
    return {};
}

}  // namespace kova_desktop::shell
