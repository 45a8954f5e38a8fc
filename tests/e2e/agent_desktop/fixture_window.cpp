// Another application for the desktop helper's tests: a GTK window with a
// text entry, a password entry, a check box, a button, a list, two combo
// boxes and a spin button. It tells on standard output what happened to its
// controls, one line each, and on "rebuild" (standard input) replaces every
// control with a new one. With "reminders" it is a list of reminders
// instead, shaped as such lists are read: row, cell, group, title field.
//   agent_desktop_fixture TITLE [reminders]

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

// State that main shares with read_command through the watch's data pointer. It lives on main's
// stack, and that is long enough because main stays inside gtk_main while commands are being read.
struct Fixture {
    GtkWidget* window = nullptr;
    // The window's only child: the box from build_controls or the list from build_reminders. Each
    // builder must store its new root here, since "rebuild" destroys whatever this points to.
    GtkWidget* content = nullptr;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a reader waiting for one line
    // would not get it in time.
    std::fflush(stdout);
}

// Needs a window without a child, because a GtkWindow holds just one. Starting values are set
// before the handlers are connected, so setting them prints nothing.
void build_controls(Fixture& fixture) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);

    GtkWidget* name = gtk_entry_new();
    atk_object_set_name(gtk_widget_get_accessible(name), "Name");
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
    // signal comes with each edit: typing "hi" prints "text:h", then "text:hi".
    g_signal_connect(name, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer) {
                         say(std::string("text:") + gtk_entry_get_text(GTK_ENTRY(entry)));
                     }), nullptr);
    g_signal_connect(name, "activate", G_CALLBACK(+[](GtkEntry*, gpointer) { say("activated"); }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);

    GtkWidget* password = gtk_entry_new();
    // Hidden text also gives the entry's accessible the password role. No handler is connected to
    // it, so its contents are not printed.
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
    // The list box wraps each label in a row of its own; -1 appends, which keeps the order given.
    for (const char* label : {"Alpha", "Beta", "Gamma"}) gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(label), -1);
    g_signal_connect(list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer) {
                         // The signal also comes with a null row when the selection is cleared,
                         // and there is no label to read then.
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

    GtkWidget* size = gtk_combo_box_text_new();
    for (const char* item : {"Small", "Medium", "Large"}) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(size), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(size), 0);
    atk_object_set_name(gtk_widget_get_accessible(size), "Size");
    g_signal_connect(size, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer) {
                         // Returns a newly allocated string, or null when no item is active, hence
                         // the fallback to empty text and the g_free.
                         gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
                         say(std::string("size:") + (text ? text : ""));
                         g_free(text);
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), size, FALSE, FALSE, 0);

    // Turns every other choice back to its first item, as an application
    // that refuses a choice does.
    GtkWidget* fixed = gtk_combo_box_text_new();
    for (const char* item : {"One", "Two"}) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(fixed), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(fixed), 0);
    atk_object_set_name(gtk_widget_get_accessible(fixed), "Fixed");
    g_signal_connect(fixed, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer) {
                         // Setting the item emits "changed" again from within this handler, and
                         // the test ends that recursion. Choosing "Two" gives index 1, which is
                         // set to 0; the nested call sees 0 and does nothing.
                         if (gtk_combo_box_get_active(combo) != 0) gtk_combo_box_set_active(combo, 0);
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), fixed, FALSE, FALSE, 0);

    GtkWidget* count = gtk_spin_button_new_with_range(0, 100, 1);
    atk_object_set_name(gtk_widget_get_accessible(count), "Count");
    g_signal_connect(count, "value-changed", G_CALLBACK(+[](GtkSpinButton* spin, gpointer) {
                         say("count:" + std::to_string(gtk_spin_button_get_value_as_int(spin)));
                     }), nullptr);
    gtk_box_pack_start(GTK_BOX(box), count, FALSE, FALSE, 0);

    // Takes key presses only: no text interface, so typed text reaches it
    // as key events.
    GtkWidget* keys = gtk_drawing_area_new();
    gtk_widget_set_size_request(keys, 40, 20);
    // A drawing area does not accept the focus by default, and key presses go to the focused
    // widget.
    gtk_widget_set_can_focus(keys, TRUE);
    gtk_widget_add_events(keys, GDK_KEY_PRESS_MASK);
    atk_object_set_name(gtk_widget_get_accessible(keys), "Keys");
    g_signal_connect(keys, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer) -> gboolean {
                         // Shift or Control pressed alone prints nothing, so Shift with A gives
                         // just "key:A".
                         if (event->is_modifier) return TRUE;
                         gunichar point = gdk_keyval_to_unicode(event->keyval);
                         // g_unichar_to_utf8 writes at most six bytes and no terminator; the
                         // zeroed buffer supplies it. A key without a character, such as an arrow,
                         // leaves the text empty and prints "key:".
                         char text[8] = {};
                         if (point) g_unichar_to_utf8(point, text);
                         say(std::string("key:") + text);
                         // Reports the key as handled, so the window does not act on it as well,
                         // for instance by moving the focus on Tab.
                         return TRUE;
                     }), nullptr);
    // The widget name, separate from the accessible name above; "focus-keys" finds the area by
    // this exact spelling.
    gtk_widget_set_name(keys, "keys");
    gtk_box_pack_start(GTK_BOX(box), keys, FALSE, FALSE, 0);

    gtk_container_add(GTK_CONTAINER(fixture.window), box);
    // New widgets start hidden, and on "rebuild" the window is already on screen, so the box has
    // to be shown here.
    gtk_widget_show_all(box);
    fixture.content = box;
}

// Changes only what accessibility clients are told, not how the widget behaves. Returns the same
// widget so that a constructor call can be wrapped.
GtkWidget* with_role(GtkWidget* widget, AtkRole role) {
    atk_object_set_role(gtk_widget_get_accessible(widget), role);
    return widget;
}

// One reminder: its title field inside a group inside a cell of a tree
// item; `grouped` false leaves the group level out.
GtkWidget* reminder_row(const char* title, bool grouped, GtkWidget** field) {
    *field = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(*field), title);
    GtkWidget* cell = with_role(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), ATK_ROLE_TABLE_CELL);
    if (grouped) {
        GtkWidget* group = with_role(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), ATK_ROLE_PANEL);
        gtk_box_pack_start(GTK_BOX(group), *field, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(cell), group, TRUE, TRUE, 0);
    } else {
        gtk_box_pack_start(GTK_BOX(cell), *field, TRUE, TRUE, 0);
    }
    // The row takes ownership of the cell and all inside it, and the list takes the row on
    // insertion. The pointer handed out through `field` is therefore only borrowed.
    GtkWidget* row = with_role(gtk_list_box_row_new(), ATK_ROLE_TREE_ITEM);
    gtk_container_add(GTK_CONTAINER(row), cell);
    return row;
}

void build_reminders(Fixture& fixture) {
    GtkWidget* list = gtk_list_box_new();
    GtkWidget* draft = nullptr;
    GtkWidget* field = nullptr;
    gtk_list_box_insert(GTK_LIST_BOX(list), reminder_row("Call Anna", true, &field), -1);
    gtk_list_box_insert(GTK_LIST_BOX(list), reminder_row("Water plants", false, &field), -1);
    gtk_list_box_insert(GTK_LIST_BOX(list), reminder_row("Buy milk", true, &draft), -1);
    gtk_container_add(GTK_CONTAINER(fixture.window), list);
    gtk_widget_show_all(list);
    // Possible only once the list is in the window, because the focus widget is recorded on the
    // enclosing toplevel.
    gtk_widget_grab_focus(draft);
    fixture.content = list;
}

// Runs on the main loop, one line per call. The line keeps its newline, so the comparisons include
// it; an unknown command is ignored without an answer.
gboolean read_command(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& fixture = *static_cast<Fixture*>(data);
    gchar* line = nullptr;
    // End of input lands here too, so closing the other end of standard input ends the program.
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string command = line ? line : "";
    g_free(line);
    if (command == "rebuild\n") {
        // The old content must go first to make room in the window. Until build_controls stores
        // the new box, fixture.content points to a destroyed widget.
        gtk_widget_destroy(fixture.content);
        build_controls(fixture);
        say("rebuilt");
    } else if (command == "twin\n") {
        int x = 0, y = 0, width = 0, height = 0;
        // Title, size and position are copied, so only the content tells the two windows apart.
        gtk_window_get_position(GTK_WINDOW(fixture.window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(fixture.window), &width, &height);
        GtkWidget* twin = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(twin), gtk_window_get_title(GTK_WINDOW(fixture.window)));
        gtk_window_set_default_size(GTK_WINDOW(twin), width, height);
        gtk_window_move(GTK_WINDOW(twin), x, y);
        gtk_container_add(GTK_CONTAINER(twin), gtk_label_new("Twin"));
        // Printed when the window is actually mapped, not when gtk_widget_show_all returns. FALSE
        // lets other handlers see the event.
        g_signal_connect(twin, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             say("twin");
                             return FALSE;
                         }), nullptr);
        gtk_widget_show_all(twin);
    } else if (command == "cover\n") {
        // A black window over the right half of this one.
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(fixture.window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(fixture.window), &width, &height);
        GtkWidget* cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(cover), "Cover");
        gtk_window_set_default_size(GTK_WINDOW(cover), width / 2, height);
        // With a window 320 wide at x 100, the cover is 160 wide and starts at 260, reaching the
        // right edge at 420.
        gtk_window_move(GTK_WINDOW(cover), x + width / 2, y);
        GtkWidget* black = gtk_drawing_area_new();
        g_signal_connect(black, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cairo, gpointer) -> gboolean {
                             cairo_set_source_rgb(cairo, 0, 0, 0);
                             cairo_paint(cairo);
                             return TRUE;
                         }), nullptr);
        gtk_container_add(GTK_CONTAINER(cover), black);
        g_signal_connect(cover, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             say("covered");
                             return FALSE;
                         }), nullptr);
        gtk_widget_show_all(cover);
    } else if (command == "focus-keys\n") {
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixture.content));
        for (GList* child = children; child; child = child->next)
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(child->data)), "keys") == 0) gtk_widget_grab_focus(GTK_WIDGET(child->data));
        // Frees only the list, which is a copy; the widgets still belong to the box.
        g_list_free(children);
        say("keys focused");
    } else if (command == "freeze\n") {
        // Has to be printed before the sleep, which blocks the main loop: for three seconds
        // nothing is drawn and no event or accessibility request is answered.
        say("frozen");
        g_usleep(3 * G_USEC_PER_SEC);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    bool reminders = argc > 2 && std::string(argv[2]) == "reminders";
    // Set before gtk_init, which would otherwise take the program name from argv[0].
    g_set_prgname(reminders ? "reminders" : "agent-desktop-fixture");
    gtk_init(&argc, &argv);
    Fixture fixture;
    fixture.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fixture.window), argc > 1 ? argv[1] : "Fixture");
    gtk_window_set_default_size(GTK_WINDOW(fixture.window), 320, 360);
    g_signal_connect(fixture.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (reminders)
        build_reminders(fixture);
    else
        build_controls(fixture);
    // The map event is delivered by the main loop, so the handler connected further down is still
    // in time for it.
    gtk_widget_show_all(fixture.window);

    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP wakes read_command when the other end closes. The watch holds its own reference to
    // the channel; main drops its own after the loop.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), read_command, &fixture);
    // Asks for the keyboard focus once shown, as a newly opened window
    // does; with no window manager to hand it over, the toolkit takes it.
    g_signal_connect(fixture.window, "map-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
                         gtk_window_present(GTK_WINDOW(window));
                         say("ready");
                         return FALSE;
                     }), nullptr);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
