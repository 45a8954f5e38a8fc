// Another application for the clipboard tests, on the test's X server:
//   clipboard_peer entry TITLE           a window with a text entry; prints a
//                                        JSON line with the entry's text on
//                                        every change
//   clipboard_peer conceal TEXT          copies TEXT marked with the
//                                        password-manager hint
//   clipboard_peer copy-as CLASS TEXT    copies TEXT from an application whose
//                                        windows have the WM_CLASS CLASS; its
//                                        window does not take focus
// It serves the clipboard until it is ended. Lines "ready", "mapped" and
// "copied" tell the test how far it is.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/clipboard.hpp"

namespace {

void print_text(GtkEditable* editable, gpointer) {
    const char* text = gtk_entry_get_text(GTK_ENTRY(editable));
    std::printf("%s\n", nlohmann::json({{"text", text}}).dump().c_str());
    std::fflush(stdout);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("%s\n", nlohmann::json({{"mapped", true}}).dump().c_str());
    std::fflush(stdout);
    return FALSE;
}

// The copy is made once the window is on screen, so that whoever reads the
// clipboard finds the application's window.
gboolean copy_when_mapped(GtkWidget*, GdkEvent*, gpointer text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), static_cast<const char*>(text), -1);
    std::printf("%s\n", nlohmann::json({{"copied", true}}).dump().c_str());
    std::fflush(stdout);
    return FALSE;
}

int usage() {
    std::fprintf(stderr, "usage: clipboard_peer entry TITLE | conceal TEXT | copy-as CLASS TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    // After the start-up, which sets the class from the program's name.
    if (mode == "copy-as" && argc == 4) gdk_set_program_class(argv[2]);

    if (mode == "entry" && argc == 3) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), argv[2]);
        gtk_window_set_default_size(GTK_WINDOW(window), 320, 80);
        GtkWidget* entry = gtk_entry_new();
        gtk_container_add(GTK_CONTAINER(window), entry);
        g_signal_connect(entry, "changed", G_CALLBACK(print_text), nullptr);
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        gtk_widget_show_all(window);
    } else if (mode == "conceal" && argc == 3) {
        if (!kova_desktop::shell::copy_concealed_text(argv[2]).ok()) return 1;
    } else if (mode == "copy-as" && argc == 4) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Vault");
        gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
        g_signal_connect(window, "map-event", G_CALLBACK(copy_when_mapped), argv[3]);
        gtk_widget_show_all(window);
    } else {
        return usage();
    }
    std::printf("%s\n", nlohmann::json({{"ready", true}}).dump().c_str());
    std::fflush(stdout);
    gtk_main();
    return 0;
}
