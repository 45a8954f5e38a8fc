#pragma once
// Where pages' menus are shown: as a window's menu bar in place of the
// application's own, as a pop-up menu, and in the trays pages made. Every
// change to a menu tree shows it again wherever it is shown.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_menu.hpp"
#include "shell/page_tray.hpp"

typedef struct _GtkWidget GtkWidget;

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

class PageMenuHost {
public:
    explicit PageMenuHost(DesktopShell& shell) : shell_(shell) {}
    ~PageMenuHost();
    PageMenuHost(const PageMenuHost&) = delete;
    PageMenuHost& operator=(const PageMenuHost&) = delete;

    // Ids of items whose page named none.
    std::uint64_t& next_item_id() { return next_item_id_; }

    // The menu bar a page set for this window; answers the one it replaces
    // (null: the application's own).
    MenuRef set_window_menu(ShellWindow& window, MenuRef menu);
    // The menu bar of every window that shows one, now and later.
    MenuRef set_app_menu(MenuRef menu);
    // A new window shows the pages' application menu when there is one.
    void adopt(ShellWindow& window);
    void forget(ShellWindow& window);

    // Opens the menu over the window, at a point of it (logical pixels) or
    // at the pointer.
    Status popup(const MenuRef& menu, ShellWindow& window, std::optional<std::pair<int, int>> at);
    GtkWidget* open_popup() const { return popup_; }

    Result<TrayRef> add_tray(std::string id);
    TrayRef tray(std::string_view id) const;
    TrayRef remove_tray(std::string_view id);
    const std::map<std::string, TrayRef, std::less<>>& trays() const { return trays_; }

    // Shows every menu again from its tree: now, or once the current GTK
    // signal is over (a menu may not be rebuilt while it is being used).
    void refresh();
    void refresh_later();

private:
    void show_bar(ShellWindow& window, MenuRef menu);

    DesktopShell& shell_;
    std::uint64_t next_item_id_ = 1;
    unsigned next_tray_number_ = 1;
    MenuRef app_menu_;
    GtkWidget* popup_ = nullptr;  // owned (sunk)
    std::string popup_window_;
    std::map<std::string, TrayRef, std::less<>> trays_;
    unsigned refresh_source_ = 0;
};

}  // namespace kova_desktop::shell
