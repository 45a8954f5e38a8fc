/*
 * Puts menu trees on screen and swaps their widgets when a tree changes. Window menus and the
 * application menu both end in show_bar, which exchanges the bar in the window's box and records
 * its height, so that popup can place a page's point below it. A changed check item asks for
 * refresh_later, which rebuilds the window bars and tray menus from an idle callback. Bar state
 * lives in the ShellWindow, while the host keeps the application menu, one pop-up at a time and
 * the trays by id.
 */
#include "shell/page_menu_host.hpp"

#include <gtk/gtk.h>

#include "shell/desktop_shell.hpp"
#include "shell/page_menu_view.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

// A window shows a menu bar unless it draws its own chrome.
bool shows_menu_bar(const ShellWindow& window) {
    return window.page_menubar || (window.menubar && gtk_widget_get_visible(window.menubar));
}

}  // namespace

PageMenuHost::~PageMenuHost() {
    // The idle callback holds a bare pointer to this host, so a waiting source must go before the
    // host does.
    if (refresh_source_) g_source_remove(refresh_source_);
    if (popup_) {
        gtk_widget_destroy(popup_);
        g_object_unref(popup_);
    }
}

// Takes the menu by value because refresh passes the window's own page_menu, which is overwritten
// here. A null menu brings the application's bar back.
void PageMenuHost::show_bar(ShellWindow& window, MenuRef menu) {
    if (window.page_menubar) {
        gtk_widget_destroy(window.page_menubar);
        window.page_menubar = nullptr;
        gtk_window_remove_accel_group(window.window, window.page_accels);
        window.page_accels = nullptr;
    } else {
        // Read only while no page bar is up. Once one is, the application's bar has been hidden by
        // this method, and reading it again would lose the state to restore.
        window.app_bar_visible = gtk_widget_get_visible(window.menubar);
    }
    window.page_menu = std::move(menu);
    GtkWidget* shown = window.menubar;
    if (!window.page_menu) {
        gtk_widget_set_visible(window.menubar, window.app_bar_visible);
    } else {
        // The application's accelerators stay: its bar is hidden, not gone.
        GtkAccelGroup* accels = gtk_accel_group_new();
        gtk_window_add_accel_group(window.window, accels);
        g_object_unref(accels);  // the window holds it
        window.page_accels = accels;
        window.page_menubar = build_page_menu_bar(*window.page_menu, {shell_, window.spec.label, accels});
        GtkWidget* box = gtk_widget_get_parent(window.menubar);
        gtk_box_pack_start(GTK_BOX(box), window.page_menubar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box), window.page_menubar, 0);
        gtk_widget_show(window.page_menubar);
        gtk_widget_hide(window.menubar);
        shown = window.page_menubar;
    }
    int natural = 0;
    // A hidden bar takes no room, so its height counts as 0.
    if (gtk_widget_get_visible(shown)) gtk_widget_get_preferred_height(shown, nullptr, &natural);
    window.chrome_height = natural;
}

MenuRef PageMenuHost::set_window_menu(ShellWindow& window, MenuRef menu) {
    MenuRef previous = window.page_menu;
    show_bar(window, std::move(menu));
    return previous;
}

// Also replaces menus set for single windows, since all windows showing a bar get this tree. Null
// gives them the application's bar again.
MenuRef PageMenuHost::set_app_menu(MenuRef menu) {
    MenuRef previous = app_menu_;
    app_menu_ = menu;
    for (const auto& label : shell_.labels()) {
        ShellWindow* window = shell_.find(label);
        if (window && shows_menu_bar(*window)) show_bar(*window, menu);
    }
    return previous;
}

void PageMenuHost::adopt(ShellWindow& window) {
    if (app_menu_ && shows_menu_bar(window)) show_bar(window, app_menu_);
}

void PageMenuHost::forget(ShellWindow& window) {
    if (popup_ && popup_window_ == window.spec.label) {
        gtk_widget_destroy(popup_);
        g_object_unref(popup_);
        popup_ = nullptr;
    }
}

Status PageMenuHost::popup(const MenuRef& menu, ShellWindow& window, std::optional<std::pair<int, int>> at) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
    if (!surface || !gtk_widget_get_visible(GTK_WIDGET(window.window)))
        return Error("The window " + window.spec.label + " is not shown, so no menu can open over it.");
    if (popup_) {
        // Destroying makes GTK let go of the menu; the unref then gives back the reference taken
        // when it was sunk.
        gtk_widget_destroy(popup_);
        g_object_unref(popup_);
    }
    popup_ = build_page_menu(*menu, {shell_, window.spec.label, nullptr});
    g_object_ref_sink(popup_);
    popup_window_ = window.spec.label;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkRectangle point{0, 0, 1, 1};
    if (at) {
        // The page's point is within its web view, below the window's menu bar.
        point.x = at->first;
        // With a chrome_height of 30, the page's point (10, 20) becomes (10, 50) in the window.
        point.y = at->second + window.chrome_height;
    } else {
        gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
    }
    // The page asked through the bridge, not from a click GTK saw: the menu
    // takes the pointer as if that click had opened it, so that a click
    // elsewhere closes it.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // Freeing the event releases its window, so the event needs a reference of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 1;
    gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popup_), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return {};
}

// An empty id is filled from the counter that menu items use. The tray number is counted apart and
// not reused on removal, so an id added again still gets new picture names.
Result<TrayRef> PageMenuHost::add_tray(std::string id) {
    if (id.empty()) id = std::to_string(next_item_id_++);
    if (trays_.count(id)) return Error("A tray icon with the id \"" + id + "\" exists already.");
    auto tray = std::make_shared<PageTray>(shell_, id, next_tray_number_++, shell_.settings().data_dir / "tray-icons");
    trays_[id] = tray;
    return tray;
}

TrayRef PageMenuHost::tray(std::string_view id) const {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

TrayRef PageMenuHost::remove_tray(std::string_view id) {
    auto it = trays_.find(id);
    if (it == trays_.end()) return nullptr;
    TrayRef removed = std::move(it->second);
    trays_.erase(it);
    // A page may still hold the tray's resource; it never shows again.
    removed->retire();
    return removed;
}

// A pop-up is built from its tree at each opening and is not rebuilt here.
void PageMenuHost::refresh() {
    for (const auto& label : shell_.labels()) {
        ShellWindow* window = shell_.find(label);
        if (window && window->page_menu) show_bar(*window, window->page_menu);
    }
    for (const auto& [id, tray] : trays_) tray->refresh_menu();
}

void PageMenuHost::refresh_later() {
    if (refresh_source_) return;
    refresh_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* host = static_cast<PageMenuHost*>(data);
            // Cleared before the work, so that a refresh asked for meanwhile gets a new source and
            // the destructor never removes a finished one.
            host->refresh_source_ = 0;
            host->refresh();
            return G_SOURCE_REMOVE;
        },
        this);
}

}  // namespace kova_desktop::shell
