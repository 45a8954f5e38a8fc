/*
 * Builds a GtkMenu from a description and shows it through an app indicator, then changes entries,
 * label, picture and tooltip on request. While building, each entry with an id is filed in a map,
 * which the setters use to reach its widgets; activations go back to the shell. `create` comes
 * first and works once. Without a session bus the menu still exists but the indicator stays null,
 * so the setters check for it before touching the tray.
 */
#include "shell/status_item.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "shell/desktop_shell.hpp"
#include "shell/menu_bar.hpp"
#include "native/linux/glib_ptr.hpp"
#include "shell/session_bus.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GObjectPtr;

// What one entry's signal handler needs. Each connection owns its own copy, and GLib frees it with
// the connection.
struct EntryActivation {
    DesktopShell* shell;
    std::string id;
    bool check;
};

void on_entry_activate(GtkMenuItem* item, gpointer data) {
    // Changing a check item from code also emits "activate"; those changes must not be reported as
    // a user's choice.
    if (setting_check_quietly(GTK_WIDGET(item))) return;
    auto& activation = *static_cast<EntryActivation*>(data);
    // GTK has flipped the check before this handler runs, so the state read here is the new one.
    // The shell learns it before the menu event goes out.
    if (activation.check)
        activation.shell->set_menu_checked(activation.id,
                                           gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
    if (activation.shell->handlers().menu_event) activation.shell->handlers().menu_event(activation.id);
}

void free_entry_activation(gpointer data, GClosure*) { delete static_cast<EntryActivation*>(data); }

// Dark panels get the pictures drawn for them: the theme or the user's
// choice says whether the desktop is dark.
bool prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    // g_object_get hands over a copy of the name; this owner frees it on each return below.
    glib::GCharPtr theme_name(theme);
    if (dark) return true;
    if (!theme) return false;
    // Lower case first, so a name ending in "-Dark" matches as well.
    glib::GCharPtr lower(g_ascii_strdown(theme, -1));
    return std::string_view(lower.get()).find("dark") != std::string_view::npos;
}

}  // namespace

StatusItem::~StatusItem() {
    // The indicator goes first because it uses the menu. Destroying the menu takes its items down,
    // then the reference taken in `create` is dropped.
    if (indicator_) g_object_unref(indicator_);
    if (menu_) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

// Calls itself for submenus and files entries of every depth in the same map, so an id is found
// wherever it sits. Several entries may share an id; the setters then change them all.
GtkWidget* StatusItem::build_menu(const std::vector<StatusMenuEntry>& entries) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : entries) {
        GtkWidget* item = nullptr;
        if (entry.kind == StatusMenuEntry::Kind::separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        if (entry.kind == StatusMenuEntry::Kind::check) {
            item = gtk_check_menu_item_new_with_label(entry.label.c_str());
            // Set before "activate" is connected, so the initial state raises no event.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        } else {
            item = gtk_menu_item_new_with_label(entry.label.c_str());
        }
        // An entry with a submenu gets no handler: opening it is not a choice.
        if (entry.kind == StatusMenuEntry::Kind::submenu) {
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.entries));
        } else {
            auto* activation = new EntryActivation{&shell_, entry.id, entry.kind == StatusMenuEntry::Kind::check};
            g_signal_connect_data(item, "activate", G_CALLBACK(on_entry_activate), activation, free_entry_activation,
                                  GConnectFlags(0));
        }
        gtk_widget_set_sensitive(item, entry.enabled);
        if (!entry.id.empty()) {
            items_[entry.id].push_back(item);
            // The widget name carries the id for code that walks the finished menu.
            gtk_widget_set_name(item, entry.id.c_str());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show_all(item);
        // The item's own label is shown by now. From here on a show_all on the menu skips the
        // item, so entries hidden below stay hidden.
        gtk_widget_set_no_show_all(item, TRUE);
        if (!entry.visible) gtk_widget_hide(item);
    }
    gtk_widget_show(menu);
    return menu;
}

Status StatusItem::create(const StatusItemSpec& spec, const std::string& icon_file) {
    if (menu_) return Error("The status item " + spec.id + " exists already.");
    menu_ = build_menu(spec.entries);
    // A new menu has a floating reference; sinking it makes this object an owner, which the
    // destructor relies on.
    g_object_ref_sink(menu_);
    // Without a bus this is a success: the entries can still be changed and activated, only
    // nothing reaches a tray.
    if (!session_bus_known()) return {};
    std::filesystem::path icon(icon_file);
    // The tray wants a name and a folder: for `icons/tray.png` these are `tray` and `icons`.
    regular_icon_ = icon.stem().string();
    tooltip_ = spec.tooltip;
    indicator_ = app_indicator_new_with_path(spec.id.c_str(), icon.stem().c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.parent_path().c_str());
    if (!indicator_) return Error("The status item " + spec.id + " could not be created.");
    app_indicator_set_title(indicator_, spec.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // A new indicator is passive, and trays do not show it until it is active.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

GtkWidget* StatusItem::item(std::string_view id) const {
    auto it = items_.find(id);
    // When entries share an id, the first one built is returned.
    return it == items_.end() || it->second.empty() ? nullptr : it->second.front();
}

void StatusItem::set_checked(std::string_view id, bool on) {
    if (auto it = items_.find(id); it != items_.end())
        for (auto* item : it->second) set_check_quietly(item, on);
}

void StatusItem::set_visible(std::string_view id, bool on) {
    if (auto it = items_.find(id); it != items_.end())
        for (auto* item : it->second) gtk_widget_set_visible(item, on);
}

void StatusItem::set_label(std::string_view text) {
    label_ = std::string(text);
    // The last argument is a guide from which a panel may reserve width, so the icon need not
    // shift as the label changes.
    if (indicator_) app_indicator_set_label(indicator_, label_.c_str(), "● REC");
}

void StatusItem::set_text(std::string_view id, std::string_view text) {
    if (auto it = items_.find(id); it != items_.end())
        for (auto* item : it->second) gtk_menu_item_set_label(GTK_MENU_ITEM(item), std::string(text).c_str());
}

// The picture name changes only after the file is written, so a failure returns false and leaves
// the current icon. The theme is read on each call; a later theme change needs another call.
bool StatusItem::set_picture(const StatusPicture& picture, const std::filesystem::path& folder) {
    if (picture.name.empty()) {
        picture_name_.clear();
        if (indicator_) app_indicator_set_icon_full(indicator_, regular_icon_.c_str(), tooltip_.c_str());
        return true;
    }
    const std::string& svg = prefers_dark() ? picture.dark_svg : picture.light_svg;
    // Trays read pictures by name from the item's folder, and not every
    // tray draws SVG: the picture goes there as a PNG of the item's size.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(svg.data(), gssize(svg.size()), nullptr));
    GError* raw = nullptr;
    // The picture fits into 36 by 36 and keeps its proportions: one twice as wide as high becomes
    // 36 by 18.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream_at_scale(stream.get(), 36, 36, TRUE, nullptr, &raw));
    glib::GErrorPtr error(raw);
    if (!pixbuf) return false;
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const auto file = folder / (picture.name + ".png");
    // A folder that is there already is no error.
    if (made || !gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr)) return false;
    picture_name_ = picture.name;
    // Only the name is passed, so `folder` must be the one the indicator searches, the parent of
    // the icon given to `create`.
    if (indicator_) app_indicator_set_icon_full(indicator_, picture.name.c_str(), tooltip_.c_str());
    return true;
}

void StatusItem::set_tooltip(std::string_view text) {
    tooltip_ = std::string(text);
    if (!indicator_) return;
    // The tray shows the title as the item's tooltip, and the icon's
    // description to assistive technologies.
    app_indicator_set_title(indicator_, tooltip_.c_str());
    // Icon and description are set in one call, so the current icon is named again; otherwise a
    // tooltip change would swap the picture.
    const std::string icon = picture_name_.empty() ? regular_icon_ : picture_name_;
    app_indicator_set_icon_full(indicator_, icon.c_str(), tooltip_.c_str());
}

void StatusItem::set_enabled(std::string_view id, bool on) {
    if (auto it = items_.find(id); it != items_.end())
        for (auto* item : it->second) gtk_widget_set_sensitive(item, on);
}

}  // namespace kova_desktop::shell
