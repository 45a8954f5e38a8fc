/*
 * Turns a menu tree into GTK widgets and carries activations back. fill and build_item call each
 * other down the tree, and each entry that is neither a separator nor a submenu gets an Activation
 * tied to its signal handler. When the entry is used, on_activate finds the node again, stores a
 * check mark in it, and either runs the predefined command or sends the id to the page's channel.
 * The widgets are throwaway copies: the tree holds the state, and a rebuild reads it afresh.
 */
#include "shell/page_menu_view.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "native/linux/glib_ptr.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/menu_bar.hpp"
#include "shell/page_menu_host.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GObjectPtr;

// What a widget needs to find its way back to the tree. The node is held weakly, so a widget left
// over from a dropped tree does nothing, and the window is kept by label, so a closed one is
// simply not found. The shell is a bare pointer and must outlive the widgets.
struct Activation {
    DesktopShell* shell;
    std::weak_ptr<MenuNode> node;
    std::string window;
};

// GLib calls this when the signal's closure goes away, which happens with the menu item, so the
// Activation lives as long as its widget can fire.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// Null means the item is not an editing command; run_predefined relies on that to go on to the
// window commands.
const char* editing_command(std::string_view predefined) {
    if (predefined == "Copy") return WEBKIT_EDITING_COMMAND_COPY;
    if (predefined == "Cut") return WEBKIT_EDITING_COMMAND_CUT;
    if (predefined == "Paste") return WEBKIT_EDITING_COMMAND_PASTE;
    if (predefined == "SelectAll") return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    if (predefined == "Undo") return WEBKIT_EDITING_COMMAND_UNDO;
    if (predefined == "Redo") return WEBKIT_EDITING_COMMAND_REDO;
    return nullptr;
}

const char* predefined_accelerator(std::string_view predefined) {
    if (predefined == "Copy") return "CmdOrCtrl+C";
    if (predefined == "Cut") return "CmdOrCtrl+X";
    if (predefined == "Paste") return "CmdOrCtrl+V";
    if (predefined == "SelectAll") return "CmdOrCtrl+A";
    if (predefined == "Undo") return "CmdOrCtrl+Z";
    if (predefined == "Redo") return "CmdOrCtrl+Shift+Z";
    if (predefined == "CloseWindow") return "CmdOrCtrl+W";
    if (predefined == "Quit") return "CmdOrCtrl+Q";
    return "";
}

// Items that belong to another desktop's application menu; this one has
// no place for them.
bool shown_here(const MenuNode& node) {
    if (node.kind != MenuKind::predefined) return true;
    return node.predefined != "HideOthers" && node.predefined != "ShowAll" && node.predefined != "Services" &&
           node.predefined != "BringAllToFront";
}

// Quit and About come before the window lookup because they need no window: a tray's menu passes
// an empty label. The other commands do nothing when the label finds no window.
void run_predefined(DesktopShell& shell, const MenuNode& node, const std::string& label) {
    if (node.predefined == "Quit") return shell.request_exit(0);
    if (node.predefined == "About") {
        const auto& settings = shell.settings();
        GtkWidget* dialog = gtk_about_dialog_new();
        gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), settings.product_name.c_str());
        gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), settings.version.c_str());
        // No pointer to the dialog is kept, so its own response, such as closing it, has to
        // destroy it.
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
        return;
    }
    ShellWindow* window = shell.find(label);
    if (!window) return;
    if (const char* command = editing_command(node.predefined)) {
        webkit_web_view_execute_editing_command(window->view, command);
    } else if (node.predefined == "Minimize") {
        gtk_window_iconify(window->window);
    } else if (node.predefined == "Maximize") {
        (void)shell.set_maximized(label, !window->maximized);
    } else if (node.predefined == "Fullscreen") {
        (void)shell.set_fullscreen(label, !window->fullscreen);
    } else if (node.predefined == "Hide") {
        (void)shell.hide(label);
    } else if (node.predefined == "CloseWindow") {
        (void)shell.close(label);
    }
}

void on_activate(GtkMenuItem* item, gpointer data) {
    auto& activation = *static_cast<Activation*>(data);
    // The lock keeps the node alive until the handler ends, even if the tree is dropped meanwhile.
    auto node = activation.node.lock();
    if (!node) return;
    DesktopShell& shell = *activation.shell;
    if (node->kind == MenuKind::check) {
        // GTK flips the mark before it calls this handler, so the value read is the new one. The
        // refresh has to wait for the idle loop, since rebuilding now would destroy the item and
        // the Activation still in use here.
        node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
        // The same item may be shown elsewhere too (a tray, another window).
        shell.page_menus().refresh_later();
    }
    // Predefined items end here and never reach the page's channel.
    if (node->kind == MenuKind::predefined) return run_predefined(shell, *node, activation.window);
    if (node->listener.channel) shell.send_channel(node->listener.window, node->listener.channel, Json(node->id));
}

GtkWidget* icon_image(const ImageResource& icon) {
    // This pixbuf only borrows the icon's bytes, four to a pixel, so a row of a 32 pixel wide icon
    // is 128 bytes. The scaled one has its own pixels, and the image therefore does not depend on
    // the icon staying alive.
    GObjectPtr<GdkPixbuf> full(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                        static_cast<int>(icon.width) * 4, nullptr, nullptr));
    GObjectPtr<GdkPixbuf> small(gdk_pixbuf_scale_simple(full.get(), 16, 16, GDK_INTERP_BILINEAR));
    return gtk_image_new_from_pixbuf(small.get());
}

// The label GTK shows for the item; an icon goes before it.
GtkWidget* new_item_widget(const MenuNode& node) {
    if (node.kind == MenuKind::predefined && node.predefined == "Separator") return gtk_separator_menu_item_new();
    if (node.kind == MenuKind::check) {
        GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
        // Setting a mark emits "activate", so it must happen before build_item connects
        // on_activate. Otherwise building a checked item would announce it to the page and ask for
        // another refresh, which would build it again without end.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
        return item;
    }
    // Plain items get GTK's own label; an icon without pixels counts as none, since it could not
    // be scaled.
    if (!node.icon || node.icon->width == 0 || node.icon->height == 0) return gtk_menu_item_new_with_label(node.text.c_str());
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_accel_label_new(node.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // An item made without a label does not tie one to itself; this link lets the label show the
    // keys added to the item.
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(box), icon_image(*node.icon), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
}

// Finds the label in both shapes new_item_widget makes: directly in the item, or beside an icon in
// a box. Only the list is freed, as the widgets belong to the box.
GtkWidget* accel_label_of(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child && GTK_IS_ACCEL_LABEL(child)) return child;
    if (child && GTK_IS_BOX(child)) {
        GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
        GtkWidget* found = nullptr;
        for (GList* part = parts; part && !found; part = part->next)
            if (GTK_IS_ACCEL_LABEL(part->data)) found = GTK_WIDGET(part->data);
        g_list_free(parts);
        return found;
    }
    return nullptr;
}

// Predefined items take their keys from the table above and ignore the node's own accelerator.
// Copy thus gets "CmdOrCtrl+C", which gtk_accelerator rewrites for GTK's parser.
void attach_accelerator(GtkWidget* item, const MenuNode& node, const MenuViewContext& context) {
    std::string accelerator =
        node.kind == MenuKind::predefined ? predefined_accelerator(node.predefined) : node.accelerator;
    if (accelerator.empty()) return;
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(gtk_accelerator(accelerator).c_str(), &key, &mods);
    // Text that GTK can't parse leaves key at 0; the item then stays usable without a key.
    if (!key) return;
    // With a group the key really activates the item. Without one, as in pop-ups and trays, it is
    // only written on the label.
    if (context.accel_group) {
        gtk_widget_add_accelerator(item, "activate", context.accel_group, key, mods, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* label = accel_label_of(item)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
}

void fill(GtkWidget* menu_shell, const MenuNode& container, const MenuViewContext& context);

GtkWidget* build_item(const MenuRef& node, const MenuViewContext& context) {
    GtkWidget* item = new_item_widget(*node);
    if (!node->id.empty()) gtk_widget_set_name(item, node->id.c_str());
    gtk_widget_set_sensitive(item, node->enabled);
    // A submenu gets no handler or key itself; its entries get theirs through fill, with the same
    // context.
    if (node->kind == MenuKind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (context.accel_group) gtk_menu_set_accel_group(GTK_MENU(submenu), context.accel_group);
        fill(submenu, *node, context);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (!(node->kind == MenuKind::predefined && node->predefined == "Separator")) {
        attach_accelerator(item, *node, context);
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate),
                              new Activation{&context.shell, node, context.window}, free_activation, GConnectFlags(0));
    }
    return item;
}

void fill(GtkWidget* menu_shell, const MenuNode& container, const MenuViewContext& context) {
    for (const auto& node : container.items) {
        if (!shown_here(*node)) continue;
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_shell), build_item(node, context));
    }
    // For a GtkMenu this shows the entries but not the menu itself, so a pop-up stays closed until
    // it is opened.
    gtk_widget_show_all(menu_shell);
}

}  // namespace

GtkWidget* build_page_menu_bar(const MenuNode& menu, const MenuViewContext& context) {
    GtkWidget* bar = gtk_menu_bar_new();
    fill(bar, menu, context);
    return bar;
}

// The caller has to sink the floating result and later destroy it, as the host's pop-up and the
// trays do.
GtkWidget* build_page_menu(const MenuNode& menu, const MenuViewContext& context) {
    GtkWidget* popup = gtk_menu_new();
    fill(popup, menu, context);
    return popup;
}

}  // namespace kova_desktop::shell
