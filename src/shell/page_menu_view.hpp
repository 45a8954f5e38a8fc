#pragma once
// GTK widgets for a page's menu tree. An activation announces the item's id
// on the channel of the page that made it; a predefined item does its work
// on the window the menu belongs to instead.

#include <string>

#include "shell/page_menu.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace kova_desktop::shell {

class DesktopShell;

struct MenuViewContext {
    DesktopShell& shell;
    std::string window;  // the window whose commands predefined items run; "" for none
    GtkAccelGroup* accel_group = nullptr;  // a menu bar's keys; null: accelerators are only shown
};

// A menu's entries as a menu bar or as a pop-up menu. The widgets are new
// (floating) and change nothing in the tree except a check item's mark.
GtkWidget* build_page_menu_bar(const MenuNode& menu, const MenuViewContext& context);
GtkWidget* build_page_menu(const MenuNode& menu, const MenuViewContext& context);

}  // namespace kova_desktop::shell
