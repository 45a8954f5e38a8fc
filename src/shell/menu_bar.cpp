/*
 * Turns one fixed table of menus into a GTK menu bar for a window and carries a chosen item to its
 * action. Each item that can be chosen gets an Activation, which either runs a predefined action
 * on the window or passes the identifier to the shell's menu_event handler. Run-time changes to
 * text, mark, sensitivity and accelerator are stored by identifier and applied to the bars that
 * exist; build_for reads the stored values, so windows opened later match. The maps hold bare
 * window and widget pointers, so forget has to be called when a window goes away.
 */
#include "shell/menu_bar.hpp"

#include <gtk/gtk.h>

#include "shell/desktop_shell.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

enum class Kind { item, check, separator, predefined };

// An alternate of an item: the same action under another key, which GTK
// shows as one item answering both accelerators.
struct Alternate {
    const char* id;
    const char* accelerator;
};

struct Entry {
    Kind kind;
    const char* id;  // own items: the identifier; predefined: the action
    const char* text;
    // Written in the "CmdOrCtrl+Shift+J" notation that gtk_accelerator translates; null for an
    // item without a key.
    const char* accelerator;
    Alternate alternate = {nullptr, nullptr};
};

struct Submenu {
    const char* title;
    std::vector<Entry> entries;
};

// Built once, on the first call, and shared by all bars. Identifiers have to be unique across all
// the submenus, alternates included, because build_for files each window's items under them in one
// map.
const std::vector<Submenu>& menu_description() {
    static const std::vector<Submenu> menus = {
        {"Kova",
         {{Kind::predefined, "about", "About Kova", nullptr},
          {Kind::separator, nullptr, nullptr, nullptr},
          {Kind::item, "desktop-settings", "Desktop Settings…", "CmdOrCtrl+,"},
          {Kind::check, "start-at-login", "Start Kova at Login", nullptr},
          {Kind::item, "connect", "Connect account…", nullptr},
          {Kind::item, "updates", "Software updates…", nullptr},
          {Kind::separator, nullptr, nullptr, nullptr},
          {Kind::predefined, "quit", "Quit Kova", "CmdOrCtrl+Q"}}},
        {"Edit",
         {{Kind::predefined, "Undo", "Undo", nullptr},
          {Kind::predefined, "Redo", "Redo", nullptr},
          {Kind::separator, nullptr, nullptr, nullptr},
          {Kind::predefined, "Cut", "Cut", nullptr},
          {Kind::predefined, "Copy", "Copy", nullptr},
          {Kind::predefined, "Paste", "Paste", nullptr},
          {Kind::predefined, "SelectAll", "Select All", nullptr}}},
        {"View",
         {{Kind::item, "launcher", "Open launcher", nullptr},
          {Kind::item, "home", "Open workspace", "CmdOrCtrl+1"},
          {Kind::item, "back", "Back", "CmdOrCtrl+BracketLeft"},
          {Kind::item, "forward", "Forward", "CmdOrCtrl+BracketRight"},
          {Kind::item, "reload", "Reload", "CmdOrCtrl+R"},
          {Kind::item, "downloads", "Downloads…", "CmdOrCtrl+Shift+J"},
          {Kind::separator, nullptr, nullptr, nullptr},
          {Kind::item, "zoom_in", "Zoom In", "CmdOrCtrl+Equal", {"zoom_in_plus", "CmdOrCtrl+Shift+Equal"}},
          {Kind::item, "zoom_out", "Zoom Out", "CmdOrCtrl+Minus"},
          {Kind::item, "zoom_reset", "Actual Size", "CmdOrCtrl+0"},
          {Kind::separator, nullptr, nullptr, nullptr},
          {Kind::predefined, "fullscreen", "Full Screen", "F11"}}},
        {"Mail", {{Kind::item, "mail-new", "New Message", nullptr}, {Kind::item, "mail-inbox", "Go to Inbox", nullptr}}},
        {"Window",
         {{Kind::predefined, "minimize", "Minimize", nullptr},
          {Kind::predefined, "maximize", "Maximize", nullptr},
          {Kind::item, "close-pane", "Close Pane", "CmdOrCtrl+Shift+W"},
          {Kind::item, "close-window", "Close Window", "CmdOrCtrl+W"}}},
    };
    return menus;
}

// What an item needs when it is chosen. It keeps the window's label, not a pointer, so the window
// is looked up at that moment and may be gone by then.
struct Activation {
    DesktopShell* shell;
    std::string label;
    std::string id;
    bool predefined;
    bool check = false;
};

void run_predefined(DesktopShell& shell, ShellWindow& window, const std::string& action) {
    if (action == "quit") {
        shell.request_exit(0);
    } else if (action == "about") {
        const auto& settings = shell.settings();
        gtk_show_about_dialog(window.window, "program-name", settings.product_name.c_str(), "version",
                              settings.version.c_str(), nullptr);
    } else if (action == "fullscreen") {
        (void)shell.set_fullscreen(window.spec.label, !window.fullscreen);
    } else if (action == "minimize") {
        gtk_window_iconify(window.window);
    } else if (action == "maximize") {
        (void)shell.set_maximized(window.spec.label, !window.maximized);
    } else {
        // Every other predefined identifier is handed to WebKit as an editing command, so "Undo"
        // or "SelectAll" in the table must be spelled exactly as WebKit spells the command.
        webkit_web_view_execute_editing_command(window.view, action.c_str());
    }
}

void activate(const Activation& activation) {
    auto& shell = *activation.shell;
    if (activation.predefined) {
        // Even "quit" needs the label to find a window; without one, the predefined action is
        // dropped.
        if (auto* window = shell.find(activation.label)) run_predefined(shell, *window, activation.id);
        return;
    }
    if (shell.handlers().menu_event) shell.handlers().menu_event(activation.id);
}

void on_activate(GtkMenuItem* item, gpointer data) {
    // Setting a mark from code also emits "activate". Without this test a set_checked call would
    // be reported as a click, once for each window's copy of the item.
    if (setting_check_quietly(GTK_WIDGET(item))) return;
    auto& activation = *static_cast<Activation*>(data);
    // The clicked check item has toggled itself; every other copy of it (in
    // the other windows' bars and the status menu) shows the same mark.
    if (activation.check)
        activation.shell->set_menu_checked(activation.id,
                                           gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
    activate(activation);
}

// GLib calls this when the closure goes away, so an Activation lives exactly as long as the signal
// or accelerator connection that uses it.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// The alternate key sends the alternate's own identifier.
gboolean on_alternate_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    activate(*static_cast<Activation*>(data));
    // TRUE tells GTK the key is handled, so it is not offered to anything else.
    return TRUE;
}

// A key of 0 stands for no accelerator, whether the text was empty or GTK could not parse it;
// build_for tests for it before adding.
struct Accelerator {
    guint key = 0;
    GdkModifierType mods{};
};

// With Shift held a keyboard sends the key's shifted symbol ("plus" for the
// "equal" key on most layouts), and GTK matches accelerators by that symbol;
// letters need nothing, GTK compares them without case.
guint shifted_symbol(guint key) {
    // Only a letter has differing lower and upper forms: "j" is returned as it is, while "equal"
    // or "1" goes on to the keymap.
    if (gdk_keyval_to_lower(key) != gdk_keyval_to_upper(key)) return key;
    auto* display = gdk_display_get_default();
    auto* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, key, &keys, &count) || count == 0) return key;
    guint shifted = key;
    // Asks what the first physical key that yields this symbol gives with Shift down, in the same
    // layout group. On a US layout "equal" becomes "plus". If the keymap has no answer the
    // unshifted symbol is kept.
    if (!gdk_keymap_translate_keyboard_state(keymap, keys[0].keycode, GDK_SHIFT_MASK, keys[0].group, &shifted, nullptr,
                                             nullptr, nullptr))
        shifted = key;
    // GDK allocates the entries array for the caller, who has to free it.
    g_free(keys);
    return shifted;
}

// "CmdOrCtrl+Shift+Equal" becomes "<Control><Shift>equal", and the key is then replaced by its
// shifted symbol, with the Shift modifier kept. "CmdOrCtrl+Equal" has no Shift and keeps "equal".
Accelerator parse_accelerator(std::string_view accelerator) {
    Accelerator parsed;
    if (!accelerator.empty()) gtk_accelerator_parse(gtk_accelerator(accelerator).c_str(), &parsed.key, &parsed.mods);
    if (parsed.key && (parsed.mods & GDK_SHIFT_MASK)) parsed.key = shifted_symbol(parsed.key);
    return parsed;
}

}  // namespace

std::string gtk_accelerator(std::string_view accelerator) {
    if (accelerator.empty()) return {};
    std::string out;
    std::string_view rest = accelerator;
    // Each round takes one modifier off the front. For "CmdOrCtrl+Shift+J" the output grows to
    // "<Control>" and then "<Control><Shift>", and "J" is left as the key.
    while (true) {
        auto plus = rest.find('+');
        // A plus in last place is the key itself, not a separator: "Ctrl++" leaves "+" and not an
        // empty key.
        if (plus == std::string_view::npos || plus == rest.size() - 1) break;
        std::string_view modifier = rest.substr(0, plus);
        if (modifier == "CmdOrCtrl" || modifier == "Ctrl" || modifier == "Cmd") out += "<Control>";
        else if (modifier == "Shift") out += "<Shift>";
        else if (modifier == "Alt") out += "<Alt>";
        rest = rest.substr(plus + 1);
    }
    std::string key(rest);
    // GTK looks keys up by their X names, so punctuation has to be spelled out: "CmdOrCtrl+,"
    // gives "<Control>comma". Longer names that are not listed here, such as "F11", pass through
    // unchanged.
    if (key == ",") key = "comma";
    else if (key == "BracketLeft") key = "bracketleft";
    else if (key == "BracketRight") key = "bracketright";
    else if (key == "Equal") key = "equal";
    else if (key == "Minus") key = "minus";
    else if (key.size() == 1) key = std::string(1, static_cast<char>(g_ascii_tolower(key[0])));
    return out + key;
}

GtkWidget* MenuBar::build_for(ShellWindow& window) {
    auto* accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(window.window ? window.window : nullptr, accel_group);
    auto* bar = gtk_menu_bar_new();
    // Creates the window's entry if there is none. The reference stays good while the loop runs,
    // since a std::map does not move its elements.
    auto& items = items_[&window];
    for (const auto& submenu : menu_description()) {
        auto* top = gtk_menu_item_new_with_label(submenu.title);
        auto* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
        for (const auto& entry : submenu.entries) {
            // Separators have null id and text, so they must be dealt with before the lines below
            // build strings and look up by identifier.
            if (entry.kind == Kind::separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                continue;
            }
            std::string text = entry.text;
            if (auto changed = texts_.find(entry.id); changed != texts_.end()) text = changed->second;
            GtkWidget* item = nullptr;
            if (entry.kind == Kind::check) {
                item = gtk_check_menu_item_new_with_label(text.c_str());
                auto state = checked_.find(entry.id);
                // The stored mark is set before on_activate is connected, so building a bar with a
                // checked item does not look like a click.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), state != checked_.end() && state->second);
            } else {
                item = gtk_menu_item_new_with_label(text.c_str());
            }
            if (auto state = enabled_.find(entry.id); state != enabled_.end()) gtk_widget_set_sensitive(item, state->second);
            // Owned by the signal connection below: free_activation deletes it when the item is
            // destroyed.
            auto* activation = new Activation{&shell_, window.spec.label, entry.id, entry.kind == Kind::predefined,
                                              entry.kind == Kind::check};
            g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), activation, free_activation,
                                  GConnectFlags(0));
            std::string accelerator = entry.accelerator ? entry.accelerator : "";
            // A stored accelerator replaces the one in the table even when it is empty, which is
            // how a removed accelerator stays removed in new windows.
            if (auto changed = accelerators_.find(entry.id); changed != accelerators_.end()) accelerator = changed->second;
            if (auto parsed = parse_accelerator(accelerator); parsed.key)
                gtk_widget_add_accelerator(item, "activate", accel_group, parsed.key, parsed.mods, GTK_ACCEL_VISIBLE);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            items[entry.id] = item;
            if (entry.alternate.id) {
                if (auto parsed = parse_accelerator(entry.alternate.accelerator); parsed.key) {
                    // The alternate key is connected to the accelerator group directly. Added to
                    // the widget it would emit the item's "activate" and send the main identifier.
                    // Without GTK_ACCEL_VISIBLE it is not shown beside the label.
                    auto* alternate = new Activation{&shell_, window.spec.label, entry.alternate.id, false};
                    GClosure* closure = g_cclosure_new(G_CALLBACK(on_alternate_accelerator), alternate, free_activation);
                    gtk_accel_group_connect(accel_group, parsed.key, parsed.mods, GtkAccelFlags(0), closure);
                }
                // Both identifiers lead to the same widget, so item("zoom_in_plus") finds the
                // "Zoom In" item.
                items[entry.alternate.id] = item;
            }
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    accel_groups_[&window] = accel_group;
    // The window took its own reference when the group was added; dropping ours leaves the window
    // as owner, and accel_groups_ keeps a pointer valid only as long as that.
    g_object_unref(accel_group);
    return bar;
}

// Without this, later set_ calls would reach widgets destroyed with the window, and a new window
// at the same address would find the old entries.
void MenuBar::forget(ShellWindow& window) {
    items_.erase(&window);
    accel_groups_.erase(&window);
}

GtkWidget* MenuBar::item(ShellWindow& window, std::string_view id) const {
    auto it = items_.find(&window);
    if (it == items_.end()) return nullptr;
    auto found = it->second.find(id);
    return found == it->second.end() ? nullptr : found->second;
}

void MenuBar::set_accelerator(std::string_view id, std::string_view accelerator) {
    accelerators_[std::string(id)] = std::string(accelerator);
    guint key = 0;
    GdkModifierType mods{};
    // An empty accelerator leaves key at 0, so the loop below removes the old one and adds
    // nothing.
    if (!accelerator.empty()) gtk_accelerator_parse(gtk_accelerator(accelerator).c_str(), &key, &mods);
    for (auto& [window, items] : items_) {
        auto it = items.find(id);
        auto group = accel_groups_.find(window);
        if (it == items.end() || group == accel_groups_.end()) continue;
        auto* accel_group = group->second;
        // Removes whatever accelerator the item had, then adds the new one.
        GList* closures = gtk_widget_list_accel_closures(it->second);
        // The list holds the closures made by gtk_widget_add_accelerator. Each is matched by
        // identity in the group to learn the key and modifiers that removal asks for. An
        // alternate's closure belongs to the group alone, so it is not in the list and survives.
        for (GList* c = closures; c; c = c->next) {
            guint old_key = 0;
            GdkModifierType old_mods{};
            GtkAccelKey* found = gtk_accel_group_find(accel_group, [](GtkAccelKey*, GClosure* closure, gpointer data) -> gboolean {
                return closure == data;
            }, c->data);
            if (found) {
                old_key = found->accel_key;
                old_mods = found->accel_mods;
                gtk_widget_remove_accelerator(it->second, accel_group, old_key, old_mods);
            }
        }
        // Only the list belongs to us; the closures belong to GTK.
        g_list_free(closures);
        if (key) gtk_widget_add_accelerator(it->second, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
    }
}

constexpr const char* kSettingQuietly = "kova-setting-check-quietly";

// GTK emits "activate" before gtk_check_menu_item_set_active returns, so the mark needs to be
// there only around that one call.
void set_check_quietly(GtkWidget* item, bool on) {
    if (!GTK_IS_CHECK_MENU_ITEM(item)) return;
    // Setting the mark activates the item; that is no click of the user's,
    // and the item's handlers look for this mark and do nothing.
    g_object_set_data(G_OBJECT(item), kSettingQuietly, GINT_TO_POINTER(1));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on);
    g_object_set_data(G_OBJECT(item), kSettingQuietly, nullptr);
}

bool setting_check_quietly(GtkWidget* item) { return g_object_get_data(G_OBJECT(item), kSettingQuietly) != nullptr; }

void MenuBar::set_checked(std::string_view id, bool on) {
    checked_[std::string(id)] = on;
    for (auto& [window, items] : items_)
        if (auto it = items.find(id); it != items.end()) set_check_quietly(it->second, on);
}

// No value means the mark was never set through set_checked, which differs from being set to off.
std::optional<bool> MenuBar::checked(std::string_view id) const {
    auto it = checked_.find(id);
    if (it == checked_.end()) return std::nullopt;
    return it->second;
}

// Stored first, so the state holds even for an identifier that no open window shows yet.
void MenuBar::set_enabled(std::string_view id, bool on) {
    enabled_[std::string(id)] = on;
    for (auto& [window, items] : items_)
        if (auto it = items.find(id); it != items.end()) gtk_widget_set_sensitive(it->second, on);
}

void MenuBar::set_text(std::string_view id, const std::string& text) {
    texts_[std::string(id)] = text;
    for (auto& [window, items] : items_)
        if (auto it = items.find(id); it != items.end()) gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
}

}  // namespace kova_desktop::shell
