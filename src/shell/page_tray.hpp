#pragma once
// A tray icon a page made through the tray service (StatusNotifierItem
// through libayatana-appindicator3), with its own picture, text and menu.
// It lives until the page removes it by id or the program ends.

#include <filesystem>
#include <optional>
#include <string>

#include "shell/page_menu.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace kova_desktop::shell {

class DesktopShell;

class PageTray {
public:
    // number: unique among the program's trays; it names the tray on the
    // bus and its picture files, so nothing a page sends becomes a path.
    PageTray(DesktopShell& shell, std::string id, unsigned number, std::filesystem::path picture_folder);
    ~PageTray();
    PageTray(const PageTray&) = delete;
    PageTray& operator=(const PageTray&) = delete;

    const std::string& id() const { return id_; }

    Status set_icon(std::shared_ptr<const ImageResource> icon);
    void set_menu(MenuRef menu);
    void set_tooltip(std::optional<std::string> text);
    void set_title(std::optional<std::string> text);
    void set_visible(bool on);
    // Where the pictures are written for the tray to read; empty: the
    // program's own folder.
    void set_picture_folder(std::filesystem::path folder);
    // Leaves the tray for good; what the page still sets is kept, not shown.
    void retire();
    // Builds the menu's widgets again after a change to the tree.
    void refresh_menu();

    // What the tray shows (for the test driver).
    const MenuRef& menu() const { return menu_; }
    GtkWidget* menu_widget() const { return menu_widget_; }
    const std::string& title() const { return title_; }
    const std::string& tooltip() const { return tooltip_; }
    bool visible() const { return visible_; }
    const std::filesystem::path& picture_file() const { return picture_file_; }

private:
    void show_picture();

    DesktopShell& shell_;
    std::string id_;
    unsigned number_;
    std::filesystem::path default_folder_;
    std::filesystem::path folder_;
    AppIndicator* indicator_ = nullptr;  // owned; null without a session bus
    GtkWidget* menu_widget_ = nullptr;   // owned (sunk)
    MenuRef menu_;
    std::shared_ptr<const ImageResource> icon_;
    std::filesystem::path picture_file_;
    unsigned picture_count_ = 0;
    std::string title_;
    std::string tooltip_;
    bool visible_ = true;
};

}  // namespace kova_desktop::shell
