#include "shell/keyboard_focus.hpp"

#include <gdk/gdkx.h>
// Xlib's macros of these names would rename our own types.
#undef Status
#undef None

namespace kova_desktop::shell {
namespace {

gboolean add_meta_for_super(GtkWidget*, GdkEventKey* event, gpointer) {
    if (event->state & (GDK_MOD4_MASK | GDK_SUPER_MASK)) event->state = static_cast<GdkModifierType>(event->state | GDK_META_MASK);
    return FALSE;  // WebKit's own handler runs next and reads the event as changed
}

gboolean give_focus_back(GSignalInvocationHint*, guint, const GValue* params, gpointer shell) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (!GTK_IS_DIALOG(widget) || !gtk_window_is_active(GTK_WINDOW(widget))) return TRUE;
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(widget));
    if (!owner || g_object_get_data(G_OBJECT(owner), "kova-shell") != shell) return TRUE;
    // Once the dialog is gone: while a modal dialog is still up, the window
    // manager hands a request to focus its owner on to the dialog.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* window = static_cast<GtkWindow*>(data);
            if (gtk_widget_get_visible(GTK_WIDGET(window)) && !gtk_window_is_active(window)) gtk_window_present(window);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(owner), g_object_unref);
    return TRUE;  // stays installed
}

}  // namespace

gulong return_focus_after_dialogs(gpointer shell) {
    return g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, give_focus_back, shell, nullptr);
}

void remove_dialog_focus_return(gulong hook) {
    if (hook) g_signal_remove_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), hook);
}

void report_super_as_meta(WebKitWebView* view) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(add_meta_for_super), nullptr);
    g_signal_connect(view, "key-release-event", G_CALLBACK(add_meta_for_super), nullptr);
}

bool holds_input_focus(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window) || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    const Window own = GDK_WINDOW_XID(gdk_window);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // GTK takes the focus on a small child window of the toplevel, so the
    // focus counts when it is the toplevel or lies inside it.
    for (int depth = 0; focus > PointerRoot && depth < 8; ++depth) {
        if (focus == own) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

unsigned long x11_window_id(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? GDK_WINDOW_XID(gdk_window) : 0;
}

}  // namespace kova_desktop::shell
