#pragma once
// One labelled window with its web view (internal to the shell; includes GTK).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "main/window_shell.hpp"
#include "shell/resource_table.hpp"

namespace kova_desktop::shell {

struct Listener {
    std::string event;
    std::optional<std::string> target;
    std::uint64_t handler = 0;
};

struct AppListener {
    std::string event;
    std::uint64_t channel = 0;
};

struct ShellWindow {
    WindowSpec spec;
    GtkWindow* window = nullptr;   // owned by GTK; destroyed through gtk_widget_destroy
    WebKitWebView* view = nullptr; // owned by the window
    GtkWidget* menubar = nullptr;
    int chrome_height = 0;  // the menu bar's, above the web view
    bool maximized = false;
    bool fullscreen = false;
    bool minimized = false;
    bool destroying = false;
    // WebKit cannot dispose a web view while its web process is still being
    // launched; a destroy asked for before the first load event waits for it.
    bool process_started = false;
    bool destroy_pending = false;
    // The window has a position of its own: a saved one, or one on screen.
    bool placed = false;
    // Size and position while neither maximized nor full screen.
    int normal_x = 0, normal_y = 0, normal_width = 0, normal_height = 0;
    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t next_listener = 1;
    std::map<std::uint64_t, std::uint64_t> channel_next_index;
    std::map<std::uint64_t, AppListener> app_listeners;
    std::uint64_t next_app_listener = 1;
    // Images, menus and tray icons the page made through the services.
    ResourceTable resources;
    // A page's menu shown as this window's menu bar, in place of the
    // application's own (which keeps its accelerators).
    MenuRef page_menu;
    GtkWidget* page_menubar = nullptr;      // owned by the window
    GtkAccelGroup* page_accels = nullptr;   // owned by the window
    bool app_bar_visible = true;            // the application's bar before a page's replaced it
};

}  // namespace kova_desktop::shell
