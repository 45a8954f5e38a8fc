#pragma once
// The application menu: one GtkMenuBar per window built from one
// description, so every window answers the same accelerators ("Cmd" of the
// menu texts is Ctrl here).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace kova_desktop::shell {

class DesktopShell;
struct ShellWindow;

// "CmdOrCtrl+Shift+J" → "<Control><Shift>j"; empty for no accelerator.
std::string gtk_accelerator(std::string_view accelerator);

// Sets a check menu item's mark without it counting as an activation.
void set_check_quietly(GtkWidget* item, bool on);
// Whether the item's mark is being set by set_check_quietly: its activation
// then is no click of the user's.
bool setting_check_quietly(GtkWidget* item);

class MenuBar {
public:
    explicit MenuBar(DesktopShell& shell) : shell_(shell) {}

    // Builds the bar for a window and attaches its accelerators.
    GtkWidget* build_for(ShellWindow& window);
    void forget(ShellWindow& window);

    // Finds the item of this window (test driver, later menu updates).
    GtkWidget* item(ShellWindow& window, std::string_view id) const;
    void set_text(std::string_view id, const std::string& text);
    // The check items with this identifier in every window (and later ones).
    void set_checked(std::string_view id, bool on);
    std::optional<bool> checked(std::string_view id) const;
    void set_enabled(std::string_view id, bool on);
    // Replaces the item's accelerator in every window (empty: none); later
    // windows get it too.
    void set_accelerator(std::string_view id, std::string_view accelerator);

private:
    DesktopShell& shell_;
    std::map<ShellWindow*, std::map<std::string, GtkWidget*, std::less<>>> items_;
    std::map<ShellWindow*, GtkAccelGroup*> accel_groups_;  // owned by the window
    std::map<std::string, std::string, std::less<>> accelerators_;  // changed at run time
    std::map<std::string, std::string, std::less<>> texts_;         // changed at run time
    std::map<std::string, bool, std::less<>> checked_;
    std::map<std::string, bool, std::less<>> enabled_;
};

}  // namespace kova_desktop::shell
