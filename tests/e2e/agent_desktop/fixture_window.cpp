// Another application for the desktop helper's tests: a GTK window with a
// text entry, a password entry, a check box, a button and a list. It tells
// on standard output what happened to its controls, one line each, and on
// "rebuild" (standard input) replaces every control with a new one.
//   agent_desktop_fixture TITLE

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

struct Fixture {
    GtkWidget* window = nullptr;
    GtkWidget* content = nullptr;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void build_controls(Fixture& fixture) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);

    GtkWidget* name = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(name), "Name");
    g_signal_connect(name, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer) {
                         say(std::string("text:") + gtk_entry_get_text(GTK_ENTRY(entry)));
                     }), nullptr);
    g_signal_connect(name, "activate", G_CALLBACK(+[](GtkEntry*, gpointer) { say("activated"); }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);

    GtkWidget* password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_text(GTK_ENTRY(password), "fixture-secret-value");
    atk_object_set_name(gtk_widget_get_accessible(password), "Password");
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);

    GtkWidget* check = gtk_check_button_new_with_label("Subscribe");
    g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer) {
                         say(gtk_toggle_button_get_active(button) ? "checked:1" : "checked:0");
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);

    GtkWidget* send = gtk_button_new_with_label("Send");
    g_signal_connect(send, "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { say("clicked:Send"); }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), send, FALSE, FALSE, 0);

    GtkWidget* list = gtk_list_box_new();
    for (const char* label : {"Alpha", "Beta", "Gamma"}) gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(label), -1);
    g_signal_connect(list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer) {
                         if (!row) return;
                         say(std::string("selected:") + gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(row)))));
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), list, TRUE, TRUE, 0);

    GtkWidget* more = gtk_expander_new("More");
    gtk_container_add(GTK_CONTAINER(more), gtk_label_new("Details"));
    g_signal_connect(more, "notify::expanded", G_CALLBACK(+[](GObject* expander, GParamSpec*, gpointer) {
                         say(gtk_expander_get_expanded(GTK_EXPANDER(expander)) ? "expanded:1" : "expanded:0");
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), more, FALSE, FALSE, 0);

    // Takes key presses only: no text interface, so typed text reaches it
    // as key events.
    GtkWidget* keys = gtk_drawing_area_new();
    gtk_widget_set_size_request(keys, 40, 20);
    gtk_widget_set_can_focus(keys, TRUE);
    gtk_widget_add_events(keys, GDK_KEY_PRESS_MASK);
    atk_object_set_name(gtk_widget_get_accessible(keys), "Keys");
    g_signal_connect(keys, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer) -> gboolean {
                         if (event->is_modifier) return TRUE;
                         gunichar point = gdk_keyval_to_unicode(event->keyval);
                         char text[8] = {};
                         if (point) g_unichar_to_utf8(point, text);
                         say(std::string("key:") + text);
                         return TRUE;
                     }), nullptr);
    gtk_widget_set_name(keys, "keys");
    gtk_box_pack_start(GTK_BOX(box), keys, FALSE, FALSE, 0);

    gtk_container_add(GTK_CONTAINER(fixture.window), box);
    gtk_widget_show_all(box);
    fixture.content = box;
}

gboolean read_command(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& fixture = *static_cast<Fixture*>(data);
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string command = line ? line : "";
    g_free(line);
    if (command == "rebuild\n") {
        gtk_widget_destroy(fixture.content);
        build_controls(fixture);
        say("rebuilt");
    } else if (command == "twin\n") {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(fixture.window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(fixture.window), &width, &height);
        GtkWidget* twin = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(twin), gtk_window_get_title(GTK_WINDOW(fixture.window)));
        gtk_window_set_default_size(GTK_WINDOW(twin), width, height);
        gtk_window_move(GTK_WINDOW(twin), x, y);
        gtk_container_add(GTK_CONTAINER(twin), gtk_label_new("Twin"));
        g_signal_connect(twin, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             say("twin");
                             return FALSE;
                         }), nullptr);
        gtk_widget_show_all(twin);
    } else if (command == "focus-keys\n") {
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixture.content));
        for (GList* child = children; child; child = child->next)
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(child->data)), "keys") == 0) gtk_widget_grab_focus(GTK_WIDGET(child->data));
        g_list_free(children);
        say("keys focused");
    } else if (command == "freeze\n") {
        say("frozen");
        g_usleep(3 * G_USEC_PER_SEC);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    g_set_prgname("agent-desktop-fixture");
    gtk_init(&argc, &argv);
    Fixture fixture;
    fixture.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fixture.window), argc > 1 ? argv[1] : "Fixture");
    gtk_window_set_default_size(GTK_WINDOW(fixture.window), 320, 360);
    g_signal_connect(fixture.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    build_controls(fixture);
    gtk_widget_show_all(fixture.window);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), read_command, &fixture);
    g_signal_connect(fixture.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         say("ready");
                         return FALSE;
                     }), nullptr);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
