// The yardstick of the launcher-opening benchmark: the least a GTK +
// WebKitGTK program does to show a resident page again, a hidden window
// with one web view whose page was rendered once. Reads "show" and "hide"
// lines on standard input; writes "ready" once the page has painted and the
// window is hidden again.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;background:#18151d;color:#f4eff8;font-family:sans-serif\">"
    "<h1 style=\"font-size:56px;margin:64px 24px\">Search apps and commands</h1></body></html>";

GtkWidget* window = nullptr;

gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer) {
    if (!(condition & G_IO_IN)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (std::strncmp(line, "show", 4) == 0) {
        gtk_widget_show(window);
        gtk_window_present(GTK_WINDOW(window));
    } else if (std::strncmp(line, "hide", 4) == 0) {
        gtk_widget_hide(window);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

// Rendered once while shown, then hidden: what a resident launcher keeps.
gboolean hide_after_first_paint(gpointer) {
    gtk_widget_hide(window);
    std::printf("ready\n");
    std::fflush(stdout);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), on_line, nullptr);
    g_io_channel_unref(in);
    return G_SOURCE_REMOVE;
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(500, hide_after_first_paint, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Resident WebKitGTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
