/*
 * Runs the GTK side of the application: it builds windows around WebKit views, keeps a record of
 * each in `windows_`, and starts and ends the event loop. Signal callbacks get the record as their
 * data and find the shell through the "kova-shell" entry on the GTK window, then pass the event to
 * the shell's methods and from there to the handlers. Callers name windows by label, and a window
 * being destroyed is no longer found. Events and channel messages for pages go through the
 * runtime's main queue, which the constructor ties to the GTK loop. `open_display` has to succeed
 * before a shell is constructed.
 */
#include "shell/desktop_shell.hpp"

#include <glib-unix.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "main/window_fit.hpp"
#include "native/linux/glib_ptr.hpp"
#include "shell/accessibility_bus.hpp"
#include "shell/bridge.hpp"
#include "shell/keyboard_focus.hpp"
#include "shell/menu_bar.hpp"
#include "shell/outside_page.hpp"
#include "shell/page_menu_host.hpp"
#include "shell/script_host.hpp"
#include "shell/workspace_chrome.hpp"
#include "shell/shell_window.hpp"
#include "shell/status_item.hpp"
#include "shell/widget_scheme.hpp"
#include "runtime/main_thread.hpp"

namespace kova_desktop::shell {

using glib::GCharPtr;
using glib::GObjectPtr;

namespace {

// 32 hexadecimal characters from the system's randomness. Without it there
// is no mark a page cannot guess, and no safe bridge.
std::string random_mark() {
    unsigned char bytes[16];
    // getrandom answers the number of bytes it wrote, so a short read ends the program just as an
    // error does.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) std::abort();
    static constexpr char digits[] = "0123456789abcdef";
    std::string mark;
    for (unsigned char b : bytes) {
        // Each byte gives two characters, the high half first: 0x3f becomes "3f", and 16 bytes
        // make 32 characters.
        mark += digits[b >> 4];
        mark += digits[b & 15];
    }
    return mark;
}

// For calls that report a missing window as a failure. Others, such as `show`, `hide`, `close` and
// `destroy`, take a missing window as nothing left to do and succeed.
Error not_open(std::string_view label) { return Error("The window " + std::string(label) + " is not open."); }

// Ends a test build when a GTK or WebKit entry point runs off the main thread.
void expect_main(runtime::Runtime& runtime, const char* what) { runtime::expect_main_thread(runtime.main(), what); }

// JSON text that can stand as an expression inside a script. Bytes that are not valid UTF-8 are
// replaced, where the default handler would throw, so a damaged string does not stop the message.
std::string to_js(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    auto* shell = static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"));
    // TRUE stops GTK's own reaction to a close request, which is to destroy the window. A handler
    // that answers true therefore keeps the window.
    return shell->on_delete(window) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    auto* shell = static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"));
    shell->on_destroyed(window);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"))->on_focus(window, true);
    // The event is not claimed as handled, so GTK's own focus handling still runs after this
    // callback.
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"))->on_focus(window, false);
    return FALSE;
}

void on_scale_notify(GObject*, GParamSpec*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"))->on_scale_changed(window);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // The event carries the state the window really has. It overwrites what `set_fullscreen` and
    // `set_maximized` noted in advance, and it also catches changes the user made through the
    // window manager.
    window->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    window->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    window->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // Moves and resizes arrive here, so the record already holds the last normal frame when the
    // window is maximized or closed later.
    static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"))->remember_frame(window);
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // The first load signal is taken as the sign that the web process runs. From then on `destroy`
    // may remove the widget directly, and a destroy that was asked for earlier is carried out
    // here.
    window->process_started = true;
    if (window->destroy_pending) {
        window->destroy_pending = false;
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
}

// A destroy that waited for the web process, given up waiting after a while.
constexpr guint kDeferredDestroyLimitMs = 10000;

// The end of each pass of the event loop: a source whose prepare step runs
// once per iteration and never dispatches.
struct ClearedSource {
    // Has to be the first member: g_source_new allocates the size of this whole struct but returns
    // a GSource pointer, which is then cast to this type.
    GSource source;
    DesktopShell* shell;
};

gboolean cleared_prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    // Prepare runs before the loop waits for new events, so the handler hears of it once the
    // previous pass has done its work. The timeout of -1 and the FALSE below mean that this source
    // neither shortens the wait nor asks to be dispatched.
    auto* shell = reinterpret_cast<ClearedSource*>(source)->shell;
    if (shell->handlers().run_event) shell->handlers().run_event(RunEvent{RunEventKind::main_events_cleared, 0, {}});
    return FALSE;
}

// With no check function GLib takes the source as not ready after the wait as well, so the empty
// dispatch entry is not reached.
GSourceFuncs cleared_funcs = {cleared_prepare, nullptr, nullptr, nullptr, nullptr, nullptr};

gboolean on_terminate(gpointer data) {
    // GLib calls this from the event loop and not from inside the signal handler, so GTK may be
    // used here. The source stays installed: if the run_event handler declines the exit, a second
    // signal asks again.
    static_cast<DesktopShell*>(data)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

WebKitWebContext* make_context(const std::filesystem::path& base) {
    // Contexts made with different base folders share no cookies, storage or cache. The context
    // takes its own reference to the data manager, so the local one may go on return; the context
    // itself belongs to the caller.
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr));
    return webkit_web_context_new_with_website_data_manager(data.get());
}

GdkRGBA to_gdk(const config::Rgba& colour) {
    // Bytes are scaled to GDK's range of 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// The window and its web view show the colour until the page paints, so no
// light frame flashes before a dark page.
void paint_background(ShellWindow& window, const config::Rgba& colour) {
    GdkRGBA rgba = to_gdk(colour);
    webkit_web_view_set_background_color(window.view, &rgba);
    GCharPtr css(g_strdup_printf("window { background-color: rgba(%u, %u, %u, %.4f); }", unsigned(colour.red),
                                 unsigned(colour.green), unsigned(colour.blue), colour.alpha / 255.0));
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    // If the rule cannot be loaded, the window keeps the theme's background; the web view has its
    // colour by then.
    if (!gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr)) return;
    // The style context keeps its own reference, so the provider outlives this function.
    // Application priority places the rule above the theme's.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window.window)),
                                   GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The menu bar's height: the window grows by it so that the web view gets
// the declared inner size.
int chrome_height(GtkWidget* menubar) {
    if (!gtk_widget_get_visible(menubar)) return 0;
    // The natural height is asked for because `create` needs the number before the window has been
    // laid out, when there is no allocated height to read.
    int natural = 0;
    gtk_widget_get_preferred_height(menubar, nullptr, &natural);
    return natural;
}

// The origin ("scheme://host[:port]") of an address that ends its
// authority with "/".
std::string origin_of(const std::string& address) {
    auto authority = address.find("://");
    if (authority == std::string::npos) return address;
    auto slash = address.find('/', authority + 3);
    return address.substr(0, slash);
}

}  // namespace

bool open_display(int& argc, char**& argv) {
    // Has to come first, because GTK reads the bridge setting from the environment while it
    // starts. The function answers false when no display could be opened.
    skip_accessibility_bridge_without_registry();
    return gtk_init_check(&argc, &argv);
}


// Needs an initialised GTK. The menu bar, the tray item and the page menus are constructed with a
// reference to the shell before the body below runs, so their constructors must not expect the web
// context or the bridge mark yet.
DesktopShell::DesktopShell(runtime::Runtime& runtime, ShellSettings settings)
    : runtime_(runtime),
      settings_(std::move(settings)),
      menu_(std::make_unique<MenuBar>(*this)),
      status_item_(std::make_unique<StatusItem>(*this)),
      page_menus_(std::make_unique<PageMenuHost>(*this)) {
    // Set before a scheme is registered or a page exists. The guard script in each application
    // page carries this mark and the bridge compares requests with it, so it has to stay the same
    // as long as the shell lives.
    bridge_body_mark_ = random_mark();
    app_context_ = make_context(settings_.data_dir / "webview");
    register_page_schemes(*this, app_context_);
    register_widget_scheme(*this, app_context_);
    // The frame and the menu bar match the dark pages.
    if (auto* gtk = gtk_settings_get_default()) g_object_set(gtk, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    dialog_focus_hook_ = return_focus_after_dialogs(this);
    // A failed read is reported but does not stop the start: `saved_` stays empty, and `create`
    // uses the declared sizes.
    if (auto saved = read_window_states(settings_.config_dir / kWindowStateFile))
        saved_ = std::move(saved).value();
    else
        std::fprintf(stderr, "Could not restore window placement: %s\n", saved.error().message.c_str());

    // Work posted from other threads runs in the GTK loop. The wake-up only
    // queues a drain (an idle source); invoking it would run the work on the
    // posting thread whenever no loop owns the context, as after the loop ended.
    runtime_.main().set_wakeup([main = &runtime_.main()] {
        // Default priority is higher than the usual one for idle sources, so posted work does not
        // wait until the loop has nothing else to do. The queue's address is the callback data, by
        // which `run` later finds drains that are still scheduled.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                static_cast<runtime::MainQueue*>(data)->run_pending();
                return G_SOURCE_REMOVE;
            },
            main, nullptr);
    });
    g_unix_signal_add(SIGTERM, on_terminate, this);
    g_unix_signal_add(SIGINT, on_terminate, this);
    auto* cleared = g_source_new(&cleared_funcs, sizeof(ClearedSource));
    // Filled in before the source is attached, as prepare follows this pointer from the first pass
    // on. The loop then holds its own reference, and the kept id is what the destructor removes
    // the source by.
    reinterpret_cast<ClearedSource*>(cleared)->shell = this;
    cleared_source_ = g_source_attach(cleared, nullptr);
    g_source_unref(cleared);
}

// The order matters. The wake-up, the focus hook and the loop source go first because they lead
// back to this object or its queue; then the windows, then the contexts their views were made
// with. Each gtk_widget_destroy reaches `on_destroyed`, which takes the record out of `windows_`,
// and that is what lets the loop over the windows end.
DesktopShell::~DesktopShell() {
    expect_main(runtime_, "~DesktopShell");
    runtime_.main().set_wakeup(nullptr);
    remove_dialog_focus_return(dialog_focus_hook_);
    if (cleared_source_) g_source_remove(cleared_source_);
    while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back()->window));
    if (app_context_) g_object_unref(app_context_);
    if (workspace_context_) g_object_unref(workspace_context_);
}

WebKitWebContext* DesktopShell::workspace_context() {
    // Made when the first workspace window is created. Its separate folder keeps the cookies and
    // storage of outside sites apart from those of the application's pages, and its `ipc:` handler
    // refuses every command.
    if (!workspace_context_) {
        workspace_context_ = make_context(settings_.data_dir / "workspace-webview");
        register_workspace_schemes(*this, workspace_context_);
        watch_outside_downloads(*this, workspace_context_);
    }
    return workspace_context_;
}

std::string DesktopShell::page_origin() const {
    // A development address, when set, replaces the application's own scheme. The result has no
    // trailing slash: the bridge compares it exactly with a request's Origin header, and
    // `page_address` adds the slash itself.
    if (!development_address_.empty()) return origin_of(development_address_);
    return settings_.page_scheme + "://localhost";
}

std::string DesktopShell::page_address(std::string_view relative) const {
    return page_origin() + "/" + std::string(relative);
}

void DesktopShell::set_window_icon(const config::WindowIcon& icon) {
    expect_main(runtime_, "set_window_icon");
    // Rows are taken as four bytes a pixel without padding, so a 512 × 512 icon needs 1,048,576
    // bytes. A shorter buffer is ignored, since GDK would read past its end.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t(icon.width) * icon.height * 4) return;
    // Refers to the program's pixels, which live as long as the process.
    GdkPixbuf* full = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                               int(icon.height), int(icon.width * 4), nullptr, nullptr);
    // The sizes desktops draw (title bars, task lists, window switchers); the
    // full 512 × 512 picture exceeds what GDK puts into the window property.
    GList* sizes = nullptr;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // The sizes ascend, so the first one wider than the icon ends the loop and no picture is
        // enlarged. An icon 100 pixels wide gives 16, 24, 32, 48 and 64.
        if (size > int(icon.width)) break;
        sizes = g_list_append(sizes, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR));
    }
    // The tray's picture: 36 × 36, kept as pixels until the item is made.
    if (icon.width >= 36) {
        GdkPixbuf* small = gdk_pixbuf_scale_simple(full, 36, 36, GDK_INTERP_BILINEAR);
        // GDK may pad the rows of a picture, so each row is copied from its own stride and the
        // padding is left behind. The result is 36 rows of 144 bytes, 5184 in all, and
        // `create_status_item` reads it with exactly that row length.
        int stride = gdk_pixbuf_get_rowstride(small);
        const guchar* pixels = gdk_pixbuf_get_pixels(small);
        status_icon_rgba_.clear();
        for (int row = 0; row < 36; ++row) status_icon_rgba_.insert(status_icon_rgba_.end(), pixels + row * stride, pixels + row * stride + 36 * 4);
        status_icon_size_ = 36;
        g_object_unref(small);
    }
    g_object_unref(full);
    // The default list serves windows opened later, the loop those already open. GTK takes its own
    // references to the pictures, so the list can be freed here.
    gtk_window_set_default_icon_list(sizes);
    for (const auto& window : windows_) gtk_window_set_icon_list(window->window, sizes);
    g_list_free_full(sizes, g_object_unref);
}

int DesktopShell::run() {
    gtk_main();
    // The loop has ended: work posted from now on stays queued, and drains
    // already scheduled never run (nothing may run it on the poster's
    // thread, nor on this one once the states it uses are gone).
    runtime_.main().set_wakeup(nullptr);
    // One call removes one source, so it is repeated until no scheduled drain is left for this
    // queue.
    while (g_idle_remove_by_data(&runtime_.main())) {
    }
    return exit_code_;
}

void DesktopShell::request_exit(int code) {
    expect_main(runtime_, "request_exit");
    if (exiting_) return;
    // A handler that answers true keeps the program running. Nothing has been changed at that
    // point, so the exit can be asked for again.
    if (handlers_.run_event && handlers_.run_event(RunEvent{RunEventKind::exit_requested, code, {}})) return;
    exit_now(code);
}

void DesktopShell::exit_now(int code) {
    expect_main(runtime_, "exit_now");
    if (exiting_) return;
    // Set before the handler is called, so an exit asked for from inside it returns at once. It
    // also keeps `on_destroyed` from reporting windows that go down during the shutdown.
    exiting_ = true;
    exit_code_ = code;
    if (handlers_.run_event) handlers_.run_event(RunEvent{RunEventKind::exit, 0, {}});
    for (auto& window : windows_) remember_frame(window.get());
    save_window_states();
    // Closes folder dialogs that are still open; their `done` callbacks are dropped without being
    // called.
    folder_dialogs_.clear();
    gtk_main_quit();
}

ShellWindow* DesktopShell::find(std::string_view label) const {
    // Leaving out windows that are being destroyed frees their label at once: `create` can open a
    // new window under it while the old record still waits for its widget to go.
    for (const auto& window : windows_)
        if (window->spec.label == label && !window->destroying) return window.get();
    return nullptr;
}

ShellWindow* DesktopShell::find_by_view(const WebKitWebView* web_view) const {
    // The bridge passes in whatever view a request names, which may be null. Records get their
    // view before they enter the list, so null finds no window.
    for (const auto& window : windows_)
        if (window->view == web_view && !window->destroying) return window.get();
    return nullptr;
}

bool DesktopShell::exists(std::string_view label) const { return find(label) != nullptr; }

bool DesktopShell::is_visible(std::string_view label) const {
    expect_main(runtime_, "is_visible");
    auto* window = find(label);
    // GTK still calls a minimized window visible, so the flag is checked as well. A hidden window
    // is neither visible here nor minimized in `is_minimized`.
    return window && gtk_widget_get_visible(GTK_WIDGET(window->window)) && !window->minimized;
}

Status DesktopShell::show(std::string_view label) {
    expect_main(runtime_, "show");
    if (auto* window = find(label)) gtk_widget_show(GTK_WIDGET(window->window));
    return {};
}

Status DesktopShell::hide(std::string_view label) {
    expect_main(runtime_, "hide");
    if (auto* window = find(label)) gtk_widget_hide(GTK_WIDGET(window->window));
    return {};
}

Status DesktopShell::focus(std::string_view label) {
    expect_main(runtime_, "focus");
    if (auto* window = find(label)) {
        gtk_window_present(window->window);
        // Presenting raises the window but does not choose the widget that gets the keys; this
        // puts them into the page.
        gtk_widget_grab_focus(GTK_WIDGET(window->view));
    }
    return {};
}

Status DesktopShell::close(std::string_view label) {
    expect_main(runtime_, "close");
    // Takes the same way as the user's close button: a delete-event follows, and the handler may
    // keep the window. `destroy` does not ask.
    if (auto* window = find(label)) gtk_window_close(window->window);
    return {};
}

std::vector<std::string> DesktopShell::labels() const {
    std::vector<std::string> out;
    for (const auto& window : windows_)
        if (!window->destroying) out.push_back(window->spec.label);
    return out;
}

bool DesktopShell::is_minimized(std::string_view label) const {
    expect_main(runtime_, "is_minimized");
    auto* window = find(label);
    return window && window->minimized && gtk_widget_get_visible(GTK_WIDGET(window->window));
}

bool DesktopShell::is_focused(std::string_view label) const {
    expect_main(runtime_, "is_focused");
    auto* window = find(label);
    return window && (gtk_window_is_active(window->window) || holds_input_focus(window->window));
}

bool DesktopShell::has_attached_dialog(std::string_view label) const {
    expect_main(runtime_, "has_attached_dialog");
    auto* window = find(label);
    if (!window) return false;
    // GTK makes dialogs, file choosers and the pop-up lists of drop-downs
    // transient for the window they belong to.
    bool attached = false;
    // The list belongs to the caller, but it holds no references to the windows in it, so only the
    // list itself is freed.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it && !attached; it = it->next) {
        auto* other = GTK_WINDOW(it->data);
        // A dialog that exists but is hidden does not count. The first match ends the loop.
        attached = other != window->window && gtk_widget_get_visible(GTK_WIDGET(other)) &&
                   gtk_window_get_transient_for(other) == window->window;
    }
    g_list_free(toplevels);
    return attached;
}

Result<bool> DesktopShell::is_fullscreen(std::string_view label) const {
    expect_main(runtime_, "is_fullscreen");
    auto* window = find(label);
    if (!window) return not_open(label);
    return window->fullscreen;
}

Result<bool> DesktopShell::is_maximized(std::string_view label) const {
    expect_main(runtime_, "is_maximized");
    auto* window = find(label);
    if (!window) return not_open(label);
    return window->maximized;
}

Status DesktopShell::set_fullscreen(std::string_view label, bool on) {
    expect_main(runtime_, "set_fullscreen");
    auto* window = find(label);
    if (!window) return not_open(label);
    on ? gtk_window_fullscreen(window->window) : gtk_window_unfullscreen(window->window);
    // The window manager carries the change out later; noting it now lets `is_fullscreen` answer
    // with the requested state straight after this call.
    window->fullscreen = on;
    return {};
}

Status DesktopShell::set_maximized(std::string_view label, bool on) {
    expect_main(runtime_, "set_maximized");
    auto* window = find(label);
    if (!window) return not_open(label);
    on ? gtk_window_maximize(window->window) : gtk_window_unmaximize(window->window);
    // Noted before the manager answers, so that a configure event arriving with the enlarged frame
    // is not taken by `remember_frame` for the normal one.
    window->maximized = on;
    return {};
}

Status DesktopShell::unminimize(std::string_view label) {
    expect_main(runtime_, "unminimize");
    if (auto* window = find(label); window && window->minimized) gtk_window_deiconify(window->window);
    return {};
}

// Builds the window from the inside out and starts loading its page, but leaves the window itself
// hidden; `show` or `focus` brings it up. The label must not belong to an open window.
Status DesktopShell::create(const WindowSpec& spec) {
    expect_main(runtime_, "create");
    if (find(spec.label)) return Error("A window labelled " + spec.label + " is already open.");
    // The record lives on the heap because signal handlers keep its address as their data. Moving
    // the owning pointer into `windows_` at the end does not change that address.
    auto owned = std::make_unique<ShellWindow>();
    ShellWindow* window = owned.get();
    window->spec = spec;
    auto* context = spec.workspace ? workspace_context() : app_context_;
    window->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    configure_web_view(*this, *window);
    report_super_as_meta(window->view);

    window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Has to be set before the window's signals are connected, as their callbacks find the shell
    // through it. `on_destroyed` clears the entry, and the delayed part of `destroy` takes a
    // missing entry to mean that the window has already gone.
    g_object_set_data(G_OBJECT(window->window), "kova-shell", this);
    gtk_window_set_title(window->window, spec.title.c_str());
    gtk_window_set_role(window->window, spec.label.c_str());
    if (spec.keep_above) gtk_window_set_keep_above(window->window, TRUE);
    if (spec.centred) gtk_window_set_position(window->window, GTK_WIN_POS_CENTER);
    if (spec.panel) {
        gtk_window_set_decorated(window->window, FALSE);
        gtk_window_set_skip_taskbar_hint(window->window, TRUE);
        gtk_window_set_skip_pager_hint(window->window, TRUE);
    }
    // Where the window manager composites, the page's transparent parts show
    // the desktop; elsewhere the window keeps its opaque background.
    bool see_through = false;
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window->window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen)) {
            // The visual with an alpha channel has to be chosen before the window is realized.
            // App-paintable then keeps GTK from filling the window with the theme's background,
            // and the clear colour does the same for the web view.
            gtk_widget_set_visual(GTK_WIDGET(window->window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(window->window), TRUE);
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(window->view, &clear);
            see_through = true;
        }
    }
    // Skipped for a see-through window, where the colour would cover the desktop again. A
    // transparent window without a compositor does get it.
    if (spec.background && !see_through) paint_background(*window, *spec.background);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    window->menubar = menu_->build_for(*window);
    gtk_box_pack_start(GTK_BOX(box), window->menubar, FALSE, FALSE, 0);
    // An outside site's window gets its native title bar over the page.
    GtkWidget* content = GTK_WIDGET(window->view);
    if (spec.workspace) {
        content = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(content), GTK_WIDGET(window->view));
    }
    gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window->window), box);
    // Shows the contents and not the window. Hiding the menu bar has to come after this call,
    // which would otherwise show it again.
    gtk_widget_show_all(box);
    // The launcher and the capture editors draw their own chrome; their
    // accelerators still work with the bar hidden.
    if (spec.label == "launcher" || spec.label.rfind("screenshot-", 0) == 0) gtk_widget_hide(window->menubar);
    page_menus_->adopt(*window);

    // The declared sizes are the web view's; the menu bar comes on top.
    window->chrome_height = chrome_height(window->page_menubar ? window->page_menubar : window->menubar);
    // With a menu bar of 30 pixels, a declared height of 600 asks for a window of 630, so that the
    // page still gets 600. The minimum height below is raised in the same way.
    gtk_window_set_default_size(window->window, spec.width, spec.height + window->chrome_height);
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = spec.min_width;
        hints.min_height = spec.min_height + window->chrome_height;
        gtk_window_set_geometry_hints(window->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    if (keeps_window_state(spec.label)) {
        // A saved frame replaces the default size. It was measured with the menu bar included, so
        // the bar's height is not added again. `placed` tells `fit_to_work_area` that the position
        // is a real one, and the normal frame is filled in before maximizing so that it is still
        // there to be saved.
        if (auto it = saved_.find(spec.label); it != saved_.end()) {
            gtk_window_move(window->window, it->second.x, it->second.y);
            gtk_window_resize(window->window, it->second.width, it->second.height);
            window->placed = true;
            window->normal_x = it->second.x;
            window->normal_y = it->second.y;
            window->normal_width = it->second.width;
            window->normal_height = it->second.height;
            if (it->second.maximized) gtk_window_maximize(window->window);
        }
    }

    // Connected after the window has been set up, so the sizing and maximizing above reach no
    // handler for a record that is not in `windows_` yet.
    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window);
    g_signal_connect(window->window, "focus-in-event", G_CALLBACK(on_focus_in), window);
    g_signal_connect(window->window, "focus-out-event", G_CALLBACK(on_focus_out), window);
    g_signal_connect(window->window, "notify::scale-factor", G_CALLBACK(on_scale_notify), window);
    g_signal_connect(window->window, "window-state-event", G_CALLBACK(on_window_state), window);
    g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), window);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    {
        // A copy of the open labels under a lock, which `window_open` reads without touching
        // `windows_` or checking the thread. The key is the record and not the label, so a late
        // `mark_closed` for an old window leaves a new one with the same label alone.
        std::lock_guard lock(open_mutex_);
        open_labels_[window] = spec.label;
    }
    windows_.push_back(std::move(owned));

    // A workspace address, or one that names a scheme, is taken as it stands; a relative one such
    // as "index.html" becomes a page of the application's own origin.
    std::string address = spec.workspace || spec.url.find("://") != std::string::npos ? spec.url : page_address(spec.url);
    // Comes after the record has been stored, since the bridge looks a window up by its view and
    // refuses requests from a view it cannot find.
    webkit_web_view_load_uri(window->view, address.c_str());
    // A panel (the launcher) is built before it is first asked for; it is
    // made ready for the screen at once rather than on its first showing.
    if (spec.panel) gtk_widget_realize(GTK_WIDGET(window->view));

    // The window-ready hook only posts: the placement runs from the queue.
    std::string label = spec.label;
    runtime_.main().post([this, label] {
        // The window may have been closed between the post and this run, so it is looked up again
        // by label instead of being held by pointer.
        if (find(label) && handlers_.window_ready) handlers_.window_ready(label);
    });
    return {};
}

Status DesktopShell::destroy(std::string_view label) {
    expect_main(runtime_, "destroy");
    auto* window = find(label);
    if (!window) return {};
    // Once the web process runs, the widget can go now: the destroy signal reaches `on_destroyed`
    // within this call.
    if (window->process_started) {
        gtk_widget_destroy(GTK_WIDGET(window->window));
        return {};
    }
    // Gone for everyone at once; the widget goes once its web process runs.
    window->destroy_pending = true;
    window->destroying = true;
    // From here on neither `find` nor `window_open` knows the label, though the record stays in
    // `windows_` until `on_destroyed` removes it.
    mark_closed(window);
    gtk_widget_hide(GTK_WIDGET(window->window));
    GtkWidget* widget = GTK_WIDGET(window->window);
    // The timeout owns this reference, so its pointer stays valid even if `on_load_changed`
    // destroys the window first. g_object_unref gives it back when the source is removed.
    g_object_ref(widget);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kDeferredDestroyLimitMs,
        [](gpointer data) -> gboolean {
            auto* widget = static_cast<GtkWidget*>(data);
            // Either condition failing means the window has been destroyed in the meantime.
            // Otherwise no load signal came within the ten seconds, and the widget is destroyed
            // without waiting further.
            if (!gtk_widget_in_destruction(widget) && g_object_get_data(G_OBJECT(widget), "kova-shell"))
                gtk_widget_destroy(widget);
            return G_SOURCE_REMOVE;
        },
        widget, g_object_unref);
    return {};
}

Result<std::string> DesktopShell::current_url(std::string_view label) const {
    expect_main(runtime_, "current_url");
    auto* window = find(label);
    if (!window) return not_open(label);
    const char* uri = webkit_web_view_get_uri(window->view);
    // A view that has not loaded anything has no address, which is answered as an empty text and
    // not as an error.
    return std::string(uri ? uri : "");
}

// An application window follows the same rule as a link clicked in its page. When the address is
// refused or handed to the browser, the page stays where it is and the call still succeeds. A
// workspace window loads the address without that rule.
Status DesktopShell::navigate(std::string_view label, std::string_view url) {
    expect_main(runtime_, "navigate");
    auto* window = find(label);
    if (!window) return not_open(label);
    // Decided before loading: a refused load would leave the view without an address.
    if (!window->spec.workspace && !admit_app_navigation(*this, url, false)) return {};
    webkit_web_view_load_uri(window->view, std::string(url).c_str());
    return {};
}

Status DesktopShell::evaluate_script(std::string_view label, std::string_view script) {
    expect_main(runtime_, "evaluate_script");
    auto* window = find(label);
    if (!window) return not_open(label);
    // Runs in the page's own script world and does not wait: success means only that the script
    // was handed over, and its result or a thrown error is not reported. The length is given
    // because a string_view need not end with a zero.
    webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
}

Status DesktopShell::reload(std::string_view label) {
    expect_main(runtime_, "reload");
    if (auto* window = find(label)) webkit_web_view_reload(window->view);
    return {};
}

Status DesktopShell::install_title_bar(std::string_view label, const TitleBarSpec& bar) {
    expect_main(runtime_, "install_title_bar");
    auto* window = find(label);
    if (!window) return not_open(label);
    return install_workspace_chrome(*window, bar);
}

Status DesktopShell::install_script_host(std::string_view label, const ScriptHostSpec& host) {
    expect_main(runtime_, "install_script_host");
    auto* window = find(label);
    if (!window) return not_open(label);
    // The qualifier is needed, since inside the class the bare name would mean this method.
    return shell::install_script_host(window->view, host);
}

Status DesktopShell::evaluate_in_world(std::string_view label, std::string_view script, std::string_view world) {
    expect_main(runtime_, "evaluate_in_world");
    auto* window = find(label);
    if (!window) return not_open(label);
    // WebKit wants the name zero-terminated, which a string_view does not promise. A script in a
    // named world shares the page's document but has its own global variables.
    std::string world_name(world);
    webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()),
                                        world_name.c_str(), nullptr, nullptr, nullptr, nullptr);
    return {};
}

Status DesktopShell::set_zoom(std::string_view label, double factor) {
    expect_main(runtime_, "set_zoom");
    auto* window = find(label);
    if (!window) return not_open(label);
    webkit_web_view_set_zoom_level(window->view, factor);
    return {};
}

Status DesktopShell::fit_to_work_area(std::string_view label) {
    expect_main(runtime_, "fit_to_work_area");
    auto* window = find(label);
    if (!window) return {};
    if (window->fullscreen) return {};
    auto* display = gdk_display_get_default();
    if (!display) return Error("There is no display.");
    // A window without a frame yet (no saved placement, never shown) has no
    // position of its own: GTK would answer 0, 0, and moving it there would
    // pin it to the corner. The window manager places it; only its size is
    // fitted, on the primary monitor.
    const bool placed = window->placed || gtk_widget_get_mapped(GTK_WIDGET(window->window));
    int x = 0, y = 0, width = 0, height = 0;
    // The size read here includes the menu bar, which is why the minimum handed to the fit has the
    // bar's height added.
    gtk_window_get_position(window->window, &x, &y);
    gtk_window_get_size(window->window, &width, &height);
    GdkMonitor* monitor = nullptr;
    // The monitor is sought in steps: the one showing the window, the one at its centre, the
    // primary one, then the first. A window at 100, 50 of 800 × 600 is looked up at 500, 350. A
    // window without a place starts at the primary monitor.
    if (auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->window)); gdk_window && placed)
        monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    if (!monitor && placed) monitor = gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Gives the fit a starting point on the chosen monitor. For such a window the fitted position
    // is dropped below and only the size is applied.
    if (!placed) {
        x = area.x;
        y = area.y;
    }
    Size minimum{window->spec.min_width, window->spec.min_height + window->chrome_height};
    auto fitted = fit_into_work_area(Rect{x, y, width, height}, minimum,
                                     Rect{area.x, area.y, area.width, area.height});
    if (!fitted) return {};
    gtk_window_resize(window->window, fitted->width, fitted->height);
    // The frame is remembered once the window has a position of its own.
    if (!placed) return {};
    gtk_window_move(window->window, fitted->x, fitted->y);
    // Written here because a window that is not mapped yet gets nothing from `remember_frame`, and
    // the old frame would be saved instead.
    window->normal_x = fitted->x;
    window->normal_y = fitted->y;
    window->normal_width = fitted->width;
    window->normal_height = fitted->height;
    return {};
}

Status DesktopShell::open_url(std::string_view url) {
    expect_main(runtime_, "open_url");
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) {
        // The message belongs to the error and is copied before the error is freed.
        std::string text = error ? error->message : "The address could not be opened.";
        g_clear_error(&error);
        return Error(text);
    }
    return {};
}

void DesktopShell::set_menu_text(std::string_view id, std::string_view text) {
    expect_main(runtime_, "set_menu_text");
    // One id can stand for an entry in the menu bar and one in the tray menu, so both are told and
    // stay alike. The same goes for the check mark and the enabled state.
    menu_->set_text(id, std::string(text));
    status_item_->set_text(id, text);
}

void DesktopShell::set_menu_accelerator(std::string_view id, std::string_view accelerator) {
    expect_main(runtime_, "set_menu_accelerator");
    menu_->set_accelerator(id, accelerator);
}

void DesktopShell::set_menu_checked(std::string_view id, bool on) {
    expect_main(runtime_, "set_menu_checked");
    menu_->set_checked(id, on);
    status_item_->set_checked(id, on);
}

Result<bool> DesktopShell::menu_checked(std::string_view id) const {
    expect_main(runtime_, "menu_checked");
    // Answers from the menu bar alone; an id that it does not know is an error even if the tray
    // has an entry for it.
    if (auto checked = menu_->checked(id)) return *checked;
    return Error("There is no menu item " + std::string(id) + ".");
}

void DesktopShell::set_menu_enabled(std::string_view id, bool on) {
    expect_main(runtime_, "set_menu_enabled");
    menu_->set_enabled(id, on);
    status_item_->set_enabled(id, on);
}

void DesktopShell::set_menu_visible(std::string_view id, bool on) {
    expect_main(runtime_, "set_menu_visible");
    // Reaches the tray's entries only; the menu bar is left as it is.
    status_item_->set_visible(id, on);
}

void DesktopShell::set_status_label(std::string_view text) {
    expect_main(runtime_, "set_status_label");
    status_item_->set_label(text);
}

bool DesktopShell::set_status_picture(const StatusPicture& picture) {
    expect_main(runtime_, "set_status_picture");
    return status_item_->set_picture(picture, settings_.data_dir / "status-icon");
}

void DesktopShell::set_status_tooltip(std::string_view text) {
    expect_main(runtime_, "set_status_tooltip");
    status_item_->set_tooltip(text);
}

Status DesktopShell::create_status_item(const StatusItemSpec& spec) {
    expect_main(runtime_, "create_status_item");
    // The tray names its picture by file: written where the application keeps
    // its own data, replaced at every start.
    std::string icon_file;
    // The size is 0 until `set_window_icon` has run with a picture at least 36 pixels wide.
    // Without one the item is created with an empty file name.
    if (status_icon_size_ > 0) {
        auto folder = settings_.data_dir / "status-icon";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        icon_file = (folder / (spec.id + ".png")).string();
        // Borrows the stored pixels instead of copying them; the picture is written out before
        // this block ends.
        GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(status_icon_rgba_.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              status_icon_size_, status_icon_size_, status_icon_size_ * 4,
                                                              nullptr, nullptr));
        // A folder or file that cannot be written costs the item its picture but does not stop it
        // from being created.
        if (error || !gdk_pixbuf_save(pixbuf.get(), icon_file.c_str(), "png", nullptr, nullptr)) icon_file.clear();
    }
    return status_item_->create(spec, icon_file);
}

void DesktopShell::show_message(std::string_view title, std::string_view message) {
    expect_main(runtime_, "show_message");
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    // The call does not wait for the user: the dialog destroys itself on its response.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                               "%s", std::string(title).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", std::string(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

namespace {

using FolderDone = std::function<void(std::optional<std::string>)>;

}  // namespace

// An open folder chooser with the callback that waits for its answer. `folder_dialogs_` owns it
// through a pointer, so the address given to the response signal stays valid while the list grows.
struct FolderDialog {
    DesktopShell* shell = nullptr;
    GtkFileChooserNative* dialog = nullptr;  // owned
    FolderDone done;
    ~FolderDialog() {
        if (dialog) {
            // Destroying a native dialog closes it but, unlike a GTK window, does not release the
            // reference from its creation; that is dropped separately.
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
            g_object_unref(dialog);
        }
    }
};

namespace {

void on_folder_chosen(GtkNativeDialog*, gint response, gpointer data) {
    auto* pending = static_cast<FolderDialog*>(data);
    pending->shell->answer_folder_dialog(pending, response);
}

}  // namespace

void DesktopShell::answer_folder_dialog(FolderDialog* pending, int response) {
    expect_main(runtime_, "answer_folder_dialog");
    auto it = std::find_if(folder_dialogs_.begin(), folder_dialogs_.end(),
                           [pending](const auto& open) { return open.get() == pending; });
    // An answered dialog leaves the list before its callback runs, so a second response for it
    // finds nothing and `done` is called at most once.
    if (it == folder_dialogs_.end()) return;
    std::unique_ptr<FolderDialog> answered = std::move(*it);
    folder_dialogs_.erase(it);
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr uri(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(answered->dialog)));
        // The answer is a URI and not a path. Cancelling, closing the dialog, or accepting without
        // a URI leaves it empty.
        if (uri) chosen = uri.get();
    }
    g_signal_handlers_disconnect_by_data(answered->dialog, answered.get());
    // The callback is moved out because the record is destroyed next. By the time it runs the
    // dialog is gone, so it may open another one or end the program.
    FolderDone done = std::move(answered->done);
    answered.reset();
    done(std::move(chosen));
}

Status DesktopShell::choose_folder(std::string_view label, std::string_view title,
                                   const std::optional<std::string>& start, FolderDone done) {
    expect_main(runtime_, "choose_folder");
    // A label that is not open is no error here: the dialog then has no parent and is not modal.
    ShellWindow* owner = find(label);
    auto pending = std::make_unique<FolderDialog>();
    pending->shell = this;
    pending->done = std::move(done);
    pending->dialog =
        gtk_file_chooser_native_new(std::string(title).c_str(), owner ? GTK_WINDOW(owner->window) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), owner != nullptr);
    // A location that is not local is answered as such instead of being hidden.
    gtk_file_chooser_set_local_only(chooser, FALSE);
    // Takes a file system path, unlike the answer, which is a URI.
    if (start) gtk_file_chooser_set_current_folder(chooser, start->c_str());
    g_signal_connect(pending->dialog, "response", G_CALLBACK(on_folder_chosen), pending.get());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
    folder_dialogs_.push_back(std::move(pending));
    return {};
}

Result<bool> DesktopShell::disable_peer_connections(std::string_view label) {
    expect_main(runtime_, "disable_peer_connections");
    ShellWindow* window = find(label);
    if (!window || !window->view) return Error("The window " + std::string(label) + " is not open.");
    return shell::disable_peer_connections(window->view);
}

void DesktopShell::emit_all(std::string_view event, const Json& payload) {
    // Name and payload are copied, as the job runs after the caller has returned. The null list of
    // targets stands for every window.
    runtime_.main().post([this, event = std::string(event), payload] { deliver_event(nullptr, event, payload); });
}

void DesktopShell::emit_to(const std::vector<std::string>& labels, std::string_view event, const Json& payload) {
    // The list of labels is copied into the job, so the pointer to it given to `deliver_event` is
    // valid for that call.
    runtime_.main().post(
        [this, labels, event = std::string(event), payload] { deliver_event(&labels, event, payload); });
}

void DesktopShell::deliver_event(const std::vector<std::string>* targets, const std::string& event, const Json& payload) {
    for (const auto& window : windows_) {
        // Pages of outside sites get no application events, even when their label is among the
        // targets.
        if (window->destroying || window->spec.workspace) continue;
        // One script per page, however many of its listeners take the event.
        std::string calls;
        // For an event sent to "main", a listener with the target "main" takes it in whichever
        // window it lives, and one with the target "launcher" does not. One without a target takes
        // it as long as "main" is open. An event sent to everyone reaches listeners of both kinds.
        for (const auto& [id, listener] : window->listeners) {
            if (listener.event != event) continue;
            // A listener without a target takes the event wherever it was
            // sent; one with a target only takes events sent to that label.
            if (listener.target && targets &&
                std::find(targets->begin(), targets->end(), *listener.target) == targets->end())
                continue;
            if (!listener.target && targets) {
                bool any_open = false;
                for (const auto& label : *targets) any_open = any_open || find(label);
                if (!any_open) continue;
            }
            Json message = {{"event", event}, {"id", id}, {"payload", payload}};
            // A listener that throws keeps the others from missing the event.
            calls += "try { window.__KOVA_IPC__.event(" + std::to_string(listener.handler) + ", " + to_js(message) +
                     "); } catch (error) { console.error(error); }";
        }
        if (calls.empty()) continue;
        // A page that has not set up its side of the bridge skips the calls instead of failing on
        // them.
        std::string script = "if (window.__KOVA_IPC__) {" + calls + "}";
        webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

void DesktopShell::send_channel(std::string_view window_label, std::uint64_t channel_id, const Json& message) {
    runtime_.main().post([this, label = std::string(window_label), channel_id, message] {
        auto* window = find(label);
        // A window that closed in the meantime drops the message; the sender is not told.
        if (!window) return;
        // A channel's first message creates its counter at 0, so messages are numbered 0, 1, 2 in
        // the order they leave the queue.
        auto index = window->channel_next_index[channel_id]++;
        std::string script = "window.__KOVA_IPC__ && window.__KOVA_IPC__.channel(" + std::to_string(channel_id) + ", " +
                             std::to_string(index) + ", " + to_js(message) + ")";
        webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

bool DesktopShell::window_open(std::string_view label) const {
    std::lock_guard lock(open_mutex_);
    for (const auto& [window, open] : open_labels_)
        if (open == label) return true;
    return false;
}

void DesktopShell::mark_closed(const ShellWindow* window) {
    std::lock_guard lock(open_mutex_);
    // `destroy` may already have removed the entry when `on_destroyed` calls this again; erasing a
    // missing key does nothing.
    open_labels_.erase(window);
}

void DesktopShell::end_channel(const WebKitWebView* web_view, std::uint64_t channel_id) {
    auto* window = find_by_view(web_view);
    if (!window) return;
    // The page is told the number the next message would have had, which is also how many were
    // sent: 3 after the messages 0, 1 and 2, and 0 for a channel that was never used.
    std::uint64_t index = 0;
    if (auto it = window->channel_next_index.find(channel_id); it != window->channel_next_index.end()) {
        index = it->second;
        // With the counter gone, a later channel with the same id starts again at 0.
        window->channel_next_index.erase(it);
    }
    std::string script = "window.__KOVA_IPC__ && window.__KOVA_IPC__.channelEnd(" + std::to_string(channel_id) + ", " +
                         std::to_string(index) + ")";
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

Json DesktopShell::describe_window(const ShellWindow& window) const {
    int x = 0, y = 0, width = 0, height = 0;
    // Position and size are those of the whole window, menu bar included. The "focused" entry
    // below is GTK's active flag alone, while `is_focused` also accepts what `holds_input_focus`
    // finds.
    gtk_window_get_position(window.window, &x, &y);
    gtk_window_get_size(window.window, &width, &height);
    const char* uri = webkit_web_view_get_uri(window.view);
    return Json{{"label", window.spec.label},
                {"visible", is_visible(window.spec.label)},
                {"focused", gtk_window_is_active(window.window) != FALSE},
                {"xid", x11_window_id(window.window)},
                {"minimized", window.minimized},
                {"maximized", window.maximized},
                {"fullscreen", window.fullscreen},
                {"x", x},
                {"y", y},
                {"width", width},
                {"height", height},
                {"zoom", webkit_web_view_get_zoom_level(window.view)},
                {"url", uri ? uri : ""}};
}

bool DesktopShell::on_delete(ShellWindow* window) {
    // Without a handler nobody objects, and GTK goes on to destroy the window.
    if (!handlers_.window_event) return false;
    return handlers_.window_event(window->spec.label, WindowEventKind::close_requested);
}

void DesktopShell::on_destroyed(ShellWindow* window) {
    // No signal of this window may reach the record once it is gone.
    g_signal_handlers_disconnect_by_data(window->window, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_object_set_data(G_OBJECT(window->window), "kova-shell", nullptr);
    window->destroying = true;
    mark_closed(window);
    remember_frame(window);
    // Copied because the label is still needed for the last event, after the record has left the
    // list.
    std::string label = window->spec.label;
    menu_->forget(*window);
    page_menus_->forget(*window);
    // Has to happen while the record is still in `windows_`, since that is where the frames to
    // save are read from.
    if (keeps_window_state(label)) save_window_states();
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& owned) { return owned.get() == window; });
    if (it != windows_.end()) {
        // Freed after the destroy emission has finished.
        std::shared_ptr<ShellWindow> owned(std::move(*it));
        windows_.erase(it);
        // An idle callback takes a single pointer, so the owning pointer itself is put on the
        // heap; deleting it frees the record.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                delete static_cast<std::shared_ptr<ShellWindow>*>(data);
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<ShellWindow>(std::move(owned)), nullptr);
    }
    // Sent last, when the label can no longer be found, so the handler may open a new window under
    // it.
    if (!exiting_ && handlers_.window_event) handlers_.window_event(label, WindowEventKind::destroyed);
}

void DesktopShell::on_focus(ShellWindow* window, bool gained) {
    if (handlers_.window_event)
        handlers_.window_event(window->spec.label, gained ? WindowEventKind::focus_gained : WindowEventKind::focus_lost);
}

void DesktopShell::on_scale_changed(ShellWindow* window) {
    if (handlers_.window_event) handlers_.window_event(window->spec.label, WindowEventKind::scale_changed);
}

void DesktopShell::remember_frame(ShellWindow* window) {
    // A maximized or fullscreen frame is not recorded, so the stored one remains the frame the
    // window goes back to.
    if (!window->window || window->maximized || window->fullscreen) return;
    // Only a mapped window has a frame on screen; before that GTK answers the
    // position it asked for, which is 0, 0 for a window the manager places.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window->window))) return;
    window->placed = true;
    gtk_window_get_position(window->window, &window->normal_x, &window->normal_y);
    gtk_window_get_size(window->window, &window->normal_width, &window->normal_height);
}

void DesktopShell::save_window_states() {
    for (const auto& window : windows_) {
        // A width of 0 or less means that no frame has been recorded, and an earlier saved entry
        // is then kept. `saved_` is not emptied either, so placements of windows not opened in
        // this run are written again.
        if (!keeps_window_state(window->spec.label) || window->normal_width <= 0) continue;
        // The normal frame is stored together with the maximized flag, so that the next start can
        // restore both.
        saved_[window->spec.label] = SavedWindow{window->normal_x, window->normal_y, window->normal_width,
                                                 window->normal_height, window->maximized};
    }
    if (auto written = write_window_states(settings_.config_dir / kWindowStateFile, saved_); !written)
        std::fprintf(stderr, "Could not save window placement: %s\n", written.error().message.c_str());
}

}  // namespace kova_desktop::shell
