/*
 * Lays a native home control over a web view and keeps it in step with a page script. Installing
 * builds the hidden control, registers the message handler and injects the script. The script then
 * sends "dark" or "light" to show the control and gets back the room it covers as [right edge,
 * height]; other messages hide it and get null. Full-screen and zoom changes run the script's
 * refresh function so that it can ask again. One Chrome, owned by the view, is the state the
 * callbacks share.
 */
#include "shell/workspace_chrome.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <string>

#include "native/linux/glib_ptr.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {

using glib::GObjectPtr;

namespace {

// The signal connected in install_workspace_chrome spells this name out again as its detail; the
// two must change together.
constexpr const char* kHandler = "workspaceChrome";
constexpr const char* kTooltip = "Kova home";
constexpr const char* kLabel = "Workspace";
// Going home is left to the page: the native button clicks the page's own element, and nothing
// happens where that element is absent.
constexpr const char* kOpenHomeScript = "document.querySelector('.topbar[data-mac-titlebar] .workspace-home')?.click()";
// Looked up in the script world's own global object; without such a function there the call does
// nothing.
constexpr const char* kRefreshScript = "globalThis.refreshWorkspaceChrome?.()";
// The window's buttons live in the window manager's frame, not over the
// page, so the control starts a little way in from the page's left edge.
constexpr int kLeadingInset = 12;
constexpr int kHeight = 42;
// The button's width and height are repeated as min-width and min-height in kCss.
constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 26;
constexpr int kIconSize = 18;

// The class names `dark` and `light` are the very message texts the page sends, since on_message
// adds the body as a class.
constexpr const char* kCss =
    ".kova-chrome { background: transparent; }"
    ".kova-chrome button { padding: 0; margin: 0; border: none; background: transparent; box-shadow: none;"
    " min-width: 24px; min-height: 26px; }"
    ".kova-chrome label { font-size: 13px; font-weight: 600; }"
    ".kova-chrome.dark label { color: #f4f1f8; }"
    ".kova-chrome.light label { color: #1d1b20; }";

// The title bar of one workspace web view; lives as long as the view.
struct Chrome {
    // Not owned: the view owns this struct.
    WebKitWebView* view = nullptr;
    GtkWidget* accessory = nullptr;  // owned by the overlay
    std::string world;
    bool accepted = false;  // the last message asked for the control
    int width = 0;
};

// Nobody waits for the result, so a script that throws goes unnoticed here.
void evaluate_in_world(const Chrome& chrome, const char* script) {
    webkit_web_view_evaluate_javascript(chrome.view, script, -1, chrome.world.c_str(), nullptr, nullptr, nullptr,
                                        nullptr);
}

// A window that is not yet realized has no GdkWindow and counts as not full screen.
bool is_fullscreen(GtkWidget* toplevel) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
}

// Empty `json` answers null, which tells the page that no room is taken.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& json) {
    GObjectPtr<JSCValue> value(json.empty() ? jsc_value_new_null(context) : jsc_value_new_from_json(context, json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// Each path answers the reply once and returns TRUE, which marks the message as handled; the
// page's promise waits for that answer.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& chrome = *static_cast<Chrome*>(data);
    JSCContext* context = jsc_value_get_context(value);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(chrome.view));
    // Only the main frame's script world holds the script, so every message
    // comes from the main frame.
    if (!GTK_IS_WINDOW(toplevel)) return answer(reply, context, ""), TRUE;
    // Comes before the body is read, so a message sent in full screen leaves `accepted` alone. If
    // "dark" was accepted earlier, the page now hears null, and on_window_state still shows the
    // control again on leaving full screen.
    if (is_fullscreen(toplevel)) return answer(reply, context, ""), TRUE;
    std::string body;
    // A message that is not a string leaves the body empty and so hides the control below.
    if (jsc_value_is_string(value)) {
        glib::GCharPtr text(jsc_value_to_string(value));
        body = text ? text.get() : "";
    }
    auto* style = gtk_widget_get_style_context(chrome.accessory);
    if (body != "dark" && body != "light") {
        chrome.accepted = false;
        gtk_widget_hide(chrome.accessory);
        return answer(reply, context, ""), TRUE;
    }
    // Removing the opposite class first keeps just one theme class on the box, which starts out as
    // "dark".
    gtk_style_context_remove_class(style, body == "dark" ? "light" : "dark");
    gtk_style_context_add_class(style, body.c_str());
    chrome.accepted = true;
    gtk_widget_show(chrome.accessory);
    // The control's right edge and height in the page's units.
    GtkWidget* label = GTK_WIDGET(g_object_get_data(G_OBJECT(chrome.accessory), "kova-label"));
    int label_width = 0;
    gtk_widget_get_preferred_width(label, nullptr, &label_width);
    // The label's natural width plus 32, which has to hold the 24-pixel button beside it.
    chrome.width = label_width + 32;
    gtk_widget_set_size_request(chrome.accessory, chrome.width, kHeight);
    double zoom = webkit_web_view_get_zoom_level(chrome.view);
    // Guards the divisions below against a zero or negative zoom.
    if (zoom <= 0) zoom = 1;
    // Widget pixels divided by the zoom give page units, rounded up so that the page never
    // reserves less than the control covers. With a label 70 wide the control is 102 and its right
    // edge 114; at zoom 1.25 that is 91.2 and the height 33.6, so the answer is [92,34].
    long leading = std::lround(std::ceil((kLeadingInset + chrome.width) / zoom));
    long height = std::lround(std::ceil(kHeight / zoom));
    std::string pair = "[";
    pair.append(std::to_string(leading)).append(",").append(std::to_string(height)).append("]");
    answer(reply, context, pair);
    return TRUE;
}

void on_home(GtkButton*, gpointer data) { evaluate_in_world(*static_cast<Chrome*>(data), kOpenHomeScript); }

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto& chrome = *static_cast<Chrome*>(data);
    // Maximizing, focus and other state changes do not concern the control. FALSE is returned
    // throughout so that other handlers still get the event.
    if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
    // A full-screen window has no title bar to hold the control; the page
    // measures again once the change is done.
    bool fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    gtk_widget_set_visible(chrome.accessory, chrome.accepted && !fullscreen);
    evaluate_in_world(chrome, kRefreshScript);
    return FALSE;
}

// The room the control takes is in page units, which a zoom change alters.
void on_zoom(GObject*, GParamSpec*, gpointer data) { evaluate_in_world(*static_cast<Chrome*>(data), kRefreshScript); }

// Picks the smallest default window icon at least kIconSize wide, so that it is scaled down and
// not up: of widths 16, 32 and 128 it takes 32. Without one, a themed icon stands in.
GtkWidget* home_icon() {
    GdkPixbuf* best = nullptr;
    GList* icons = gtk_window_get_default_icon_list();
    for (GList* item = icons; item; item = item->next) {
        auto* pixbuf = GDK_PIXBUF(item->data);
        if (gdk_pixbuf_get_width(pixbuf) < kIconSize) continue;
        if (!best || gdk_pixbuf_get_width(pixbuf) < gdk_pixbuf_get_width(best)) best = pixbuf;
    }
    GtkWidget* image = nullptr;
    if (best) {
        GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(best, kIconSize, kIconSize, GDK_INTERP_BILINEAR));
        image = gtk_image_new_from_pixbuf(scaled.get());
    } else {
        image = gtk_image_new_from_icon_name("go-home-symbolic", GTK_ICON_SIZE_MENU);
    }
    // Frees only the list; the pixbufs in it are not ours to release.
    g_list_free(icons);
    return image;
}

// The control: a borderless home button with the icon, then the label.
GtkWidget* build_accessory(Chrome& chrome) {
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), kCss, -1, nullptr);
    // A provider added to a style context does not reach child widgets, so button, label and box
    // each get it.
    auto styled = [&](GtkWidget* widget) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    };

    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_button_set_image(GTK_BUTTON(button), home_icon());
    gtk_widget_set_tooltip_text(button, kTooltip);
    atk_object_set_name(gtk_widget_get_accessible(button), kTooltip);
    gtk_widget_set_size_request(button, kButtonWidth, kButtonHeight);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    // Keeps keyboard focus from moving out of the page to the button.
    gtk_widget_set_can_focus(button, FALSE);
    g_signal_connect(button, "clicked", G_CALLBACK(on_home), &chrome);
    styled(button);

    GtkWidget* label = gtk_label_new(kLabel);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(label, 2);
    styled(label);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "kova-chrome");
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "dark");
    styled(box);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    // on_message finds the label under this key to measure it; the box owns the label.
    g_object_set_data(G_OBJECT(box), "kova-label", label);
    // Aligned to the start both ways, the box takes only its own size in the overlay and leaves
    // the rest of the page open to clicks.
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_margin_start(box, kLeadingInset);
    // The order matters: the children are made visible first, then the box is shut off from a
    // later show_all on the window, then hidden. A plain show in on_message is then enough to
    // reveal everything.
    gtk_widget_show_all(box);
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_widget_hide(box);
    return box;
}

}  // namespace

// The view must already sit in a GtkOverlay; otherwise this fails before anything is changed.
Status install_workspace_chrome(ShellWindow& window, const TitleBarSpec& bar) {
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(window.view));
    if (!overlay || !GTK_IS_OVERLAY(overlay)) return Error("The workspace window has no room for its title bar.");
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(window.view), TRUE);

    auto* chrome = new Chrome;
    chrome->view = window.view;
    chrome->world = bar.world;
    // From here the view frees the Chrome. It lives on the heap because the signal handlers keep
    // its address.
    g_object_set_data_full(G_OBJECT(window.view), "kova-workspace-chrome", chrome,
                           [](gpointer p) { delete static_cast<Chrome*>(p); });
    chrome->accessory = build_accessory(*chrome);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), chrome->accessory);
    g_signal_connect(window.window, "window-state-event", G_CALLBACK(on_window_state), chrome);
    g_signal_connect(window.view, "notify::zoom-level", G_CALLBACK(on_zoom), chrome);

    auto* content = webkit_web_view_get_user_content_manager(window.view);
    // Registration fails when the name is already taken in this script world.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, bar.world.c_str()))
        return Error("The workspace title bar could not be installed.");
    g_signal_connect(content, "script-message-with-reply-received::workspaceChrome", G_CALLBACK(on_message), chrome);
    // Runs in the top frame of every page loaded from now on, ahead of the page's own scripts; the
    // null lists set no limit on addresses.
    auto* script = webkit_user_script_new_for_world(bar.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bar.world.c_str(),
                                                    nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // A page that is already there gets it too.
    webkit_web_view_evaluate_javascript(window.view, bar.script.c_str(), -1, bar.world.c_str(), nullptr, nullptr,
                                        nullptr, nullptr);
    return {};
}

}  // namespace kova_desktop::shell
