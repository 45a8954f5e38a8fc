/*
 * Keeps a page's tray icon and passes its picture, text and menu to an app indicator. The setters
 * store the value first and then update the indicator if there is one, so they also work without a
 * session bus or after retire. Pictures travel through files: set_icon writes a PNG, and
 * show_picture names it to the indicator. The menu widget is always present and is replaced whole
 * by refresh_menu.
 */
#include "shell/page_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <system_error>

#include "native/linux/glib_ptr.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/page_menu_view.hpp"
#include "shell/session_bus.hpp"

namespace kova_desktop::shell {

using glib::GObjectPtr;

PageTray::PageTray(DesktopShell& shell, std::string id, unsigned number, std::filesystem::path picture_folder)
    : shell_(shell), id_(std::move(id)), number_(number), default_folder_(std::move(picture_folder)),
      folder_(default_folder_) {
    // A tray shows nothing without a menu: an empty one until the page sets one.
    menu_widget_ = gtk_menu_new();
    g_object_ref_sink(menu_widget_);
    if (!session_bus_known()) return;
    const std::string name = "kova-tray-" + std::to_string(number_);
    indicator_ = app_indicator_new(name.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return;
    app_indicator_set_menu(indicator_, GTK_MENU(menu_widget_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

// The indicator is let go first because it uses the menu. After remove_tray it is already gone and
// retire changes nothing more.
PageTray::~PageTray() {
    retire();
    gtk_widget_destroy(menu_widget_);
    g_object_unref(menu_widget_);
    std::error_code ignored;
    if (!picture_file_.empty()) std::filesystem::remove(picture_file_, ignored);
}

void PageTray::retire() {
    visible_ = false;
    if (!indicator_) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
}

Status PageTray::set_icon(std::shared_ptr<const ImageResource> icon) {
    // Kept even if writing fails below, so that set_picture_folder can try the same picture in
    // another folder.
    icon_ = std::move(icon);
    std::error_code ignored;
    if (!picture_file_.empty()) std::filesystem::remove(picture_file_, ignored);
    // Stays empty until a new file is written, which makes show_picture do nothing after a
    // failure.
    picture_file_.clear();
    if (!icon_ || icon_->width == 0 || icon_->height == 0) {
        if (indicator_) app_indicator_set_icon_full(indicator_, "", tooltip_.c_str());
        return {};
    }
    // Trays read pictures by name from a folder; a new name for every
    // picture, since a tray keeps the one it read under a name.
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    // The third picture of tray 2 is "tray-2-3.png".
    auto file = folder_ / ("tray-" + std::to_string(number_) + "-" + std::to_string(++picture_count_) + ".png");
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon_->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          static_cast<int>(icon_->width), static_cast<int>(icon_->height),
                                                          static_cast<int>(icon_->width) * 4, nullptr, nullptr));
    if (made || !gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr))
        return Error("The tray icon's picture could not be written to " + folder_.string() + ".");
    picture_file_ = file;
    show_picture();
    return {};
}

void PageTray::show_picture() {
    if (!indicator_ || picture_file_.empty()) return;
    // The indicator looks pictures up by name, so it gets the folder and then the file name
    // without ".png", such as "tray-2-3".
    app_indicator_set_icon_theme_path(indicator_, picture_file_.parent_path().c_str());
    app_indicator_set_icon_full(indicator_, picture_file_.stem().c_str(), tooltip_.c_str());
}

void PageTray::set_menu(MenuRef menu) {
    menu_ = std::move(menu);
    refresh_menu();
}

void PageTray::refresh_menu() {
    GtkWidget* fresh = menu_ ? build_page_menu(*menu_, MenuViewContext{shell_, "", nullptr}) : gtk_menu_new();
    g_object_ref_sink(fresh);
    // The indicator gets the new menu before the old one is destroyed, so it is never left with a
    // dead widget.
    if (indicator_) app_indicator_set_menu(indicator_, GTK_MENU(fresh));
    gtk_widget_destroy(menu_widget_);
    g_object_unref(menu_widget_);
    menu_widget_ = fresh;
}

void PageTray::set_tooltip(std::optional<std::string> text) {
    tooltip_ = text.value_or("");
    if (!indicator_) return;
    // The tray shows the title as the icon's tooltip.
    app_indicator_set_title(indicator_, tooltip_.c_str());
    // The tooltip is also the picture's description, so the picture is sent again with the new
    // text.
    show_picture();
}

void PageTray::set_title(std::optional<std::string> text) {
    title_ = text.value_or("");
    if (indicator_) app_indicator_set_label(indicator_, title_.c_str(), "");
}

void PageTray::set_visible(bool on) {
    visible_ = on;
    if (indicator_) app_indicator_set_status(indicator_, on ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

void PageTray::set_picture_folder(std::filesystem::path folder) {
    folder_ = folder.empty() ? default_folder_ : std::move(folder);
    // set_icon removes the old file by its stored path, so changing folder_ first does not leave
    // it behind.
    if (icon_) (void)set_icon(icon_);
}

}  // namespace kova_desktop::shell
