// The clipboard of an X11 session through GTK. GTK serves our own contents
// from the main loop and fetches other owners' contents asynchronously, so
// the main thread never waits on another process. The owner's application
// is found through the X-Resource extension (the X client that created the
// owning window also created that application's top-level windows), and
// the paste key press goes through XTest.

// Ours first: Xlib defines macros (Status, None, Bool) that our names share.
#include "native/clipboard_access.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/main_context_check.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kova_desktop::native {
namespace {

constexpr const char* kWriteFailed = "Could not write the clipboard";

// A window's property as raw items of `format` bits; empty when missing.
template <class Item>
std::vector<Item> window_property(Display* x, Window window, const char* name, Atom type) {
    // False creates a missing atom, so a name new to the server just leads to an absent property.
    Atom property = XInternAtom(x, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The length is counted in 32-bit units, so at most 4096 items are read and a longer list is
    // cut there.
    if (XGetWindowProperty(x, window, property, 0, 4096, False, type, &actual, &format, &count, &remaining, &data) ==
            Success &&
        data && actual == type && format == 32) {
        // Xlib delivers format 32 data as an array of longs, which take 8 bytes each on 64-bit
        // Linux. Reading them as 32-bit values would split every item in two.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(values[i]));
    }
    if (data) XFree(data);
    return items;
}

struct ClassNames {
    std::string instance;
    std::string klass;
};

// Empty when there is no window or it has no WM_CLASS. Xlib allocates both strings, so they are
// copied before being freed here.
std::optional<ClassNames> class_of(Display* x, Window window) {
    XClassHint hint{};
    if (window == None || !XGetClassHint(x, window, &hint)) return std::nullopt;
    ClassNames names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

// Appends the non-empty names without looking for duplicates, so a name can appear several times
// in `out`.
void add_names(std::vector<std::string>& out, const std::optional<ClassNames>& names) {
    if (!names) return;
    for (const auto* name : {&names->instance, &names->klass})
        if (!name->empty()) out.push_back(*name);
}

// The top-level windows that the X client owning `window` created: the
// window manager's client list, filtered by the client's id range.
std::vector<Window> sibling_top_levels(Display* x, Window window) {
    std::vector<Window> found;
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(x, &count, &clients)) return found;
    std::optional<std::pair<XID, XID>> range;  // base, mask
    // An X id is the client's base plus bits within its mask. With base 0x2a00000 and mask
    // 0x1fffff, window 0x2a00007 without the mask bits gives 0x2a00000 and so belongs to that
    // client.
    for (int i = 0; i < count; ++i)
        if ((window & ~clients[i].resource_mask) == clients[i].resource_base)
            range = std::pair{clients[i].resource_base, clients[i].resource_mask};
    XFree(clients);
    if (!range) return found;
    for (Window top : window_property<Window>(x, DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW))
        if ((top & ~range->second) == range->first) found.push_back(top);
    return found;
}

// The state of one asynchronous read, which travels through GTK as a raw pointer. Target reads set
// `offer_done` and the others set `data_done`. `alive` is shared with the access object, so a late
// callback can tell whether that object still exists.
struct Request {
    std::shared_ptr<bool> alive;
    std::size_t limit = 0;
    std::function<void(ClipboardData)> data_done;
    std::function<void(ClipboardOffer)> offer_done;
    GdkDisplay* display = nullptr;
};

// The contents that we offer, handed to GTK and freed when we lose the
// clipboard.
struct Offered {
    std::string bytes;
    bool is_image = false;
};

// Each target is registered with one of these numbers, and GTK passes it back to `provide` to say
// which kind of contents is wanted.
enum Info : guint { kText = 1, kImage = 2 };

class GtkClipboardAccess final : public ClipboardAccess {
public:
    // Pending requests are not cancelled: their callbacks find the flag cleared, free the request
    // and never call `done`. The signal handler must be disconnected because it holds a plain
    // pointer to this object, while the clipboard belongs to GTK and lives on.
    ~GtkClipboardAccess() override {
        *alive_ = false;
        if (clipboard_) linux_main::expect_main_context("The clipboard's release");
        if (clipboard_ && handler_) g_signal_handler_disconnect(clipboard_, handler_);
    }

    // A counter local to this object, starting at 0 when it attaches. Changes made before the
    // first successful `attach` are not counted, and without an X11 display the result stays 0.
    std::int64_t change_count() override {
        attach("The clipboard's change count");
        return count_;
    }

    // The callback is stored even when the result is false. False means that there is no X11
    // display or that the display cannot report owner changes, so the callback cannot be relied
    // on.
    bool watch_changes(std::function<void()> changed) override {
        changed_ = std::move(changed);
        return attach("The clipboard watch") && gdk_display_supports_selection_notification(display_);
    }

    // Without a clipboard, `done` runs at once with an empty offer. Otherwise `on_targets` calls
    // it, unless this object is destroyed first.
    void read_offer(std::function<void(ClipboardOffer)> done) override {
        if (!attach("A clipboard offer read")) return done({});
        auto request = std::make_unique<Request>();
        request->alive = alive_;
        request->offer_done = std::move(done);
        request->display = display_;
        // From here the raw pointer owns the request. The callback takes it back into a
        // unique_ptr, which keeps it from leaking.
        gtk_clipboard_request_targets(clipboard_, &GtkClipboardAccess::on_targets, request.release());
    }

    // The limit is in bytes and is applied in `on_text`, after GTK has fetched the whole text, so
    // it bounds what is passed on and not what is transferred.
    void read_text(std::size_t limit, std::function<void(ClipboardData)> done) override {
        if (!attach("A clipboard text read")) return done({});
        auto request = std::make_unique<Request>();
        request->alive = alive_;
        request->limit = limit;
        request->data_done = std::move(done);
        gtk_clipboard_request_text(clipboard_, &GtkClipboardAccess::on_text, request.release());
    }

    void read(const std::string& target, std::size_t limit, std::function<void(ClipboardData)> done) override {
        if (!attach("A clipboard read")) return done({});
        auto request = std::make_unique<Request>();
        request->alive = alive_;
        request->limit = limit;
        request->data_done = std::move(done);
        gtk_clipboard_request_contents(clipboard_, gdk_atom_intern(target.c_str(), FALSE),
                                       &GtkClipboardAccess::on_contents, request.release());
    }

    // Offers the contents as one image target or as GTK's set of text targets. The bytes are
    // copied into `Offered`, because other applications may ask for them long after this call
    // returns.
    Result<std::int64_t> write(const std::string& bytes, bool is_image) override {
        if (!attach("A clipboard write")) return Error(kWriteFailed);
        auto offered = std::make_unique<Offered>();
        offered->is_image = is_image;
        if (is_image) {
            offered->bytes = bytes;
        } else {
            // Invalid sequences are replaced by U+FFFD, since GTK expects UTF-8 when `provide`
            // sets the text.
            glib::GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
            offered->bytes = valid.get();
        }

        // The list is only a way to collect the targets: GTK's call takes a flat table, which it
        // copies, so both are freed here whether or not the clipboard was taken.
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (is_image)
            gtk_target_list_add(list, gdk_atom_intern_static_string("image/png"), 0, kImage);
        else
            gtk_target_list_add_text_targets(list, kText);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        gboolean taken = gtk_clipboard_set_with_data(clipboard_, targets, static_cast<guint>(count), &provide,
                                                     &release, offered.get());
        gtk_target_table_free(targets, count);
        // On failure GTK ignores both callbacks, so `offered` still owns the contents and frees
        // them on return.
        if (!taken) return Error(kWriteFailed);
        offered.release();  // GTK hands it to `release` when the clipboard changes hands

        // The window system reports this change later as an owner change of
        // our own window, which must not count a second time.
        Display* x = gdk_x11_display_get_xdisplay(display_);
        own_window_ = XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display_, "CLIPBOARD"));
        // The result already includes this write. If the counter was 4, the caller gets 5, and the
        // later owner change from `own_window_` leaves it at 5.
        return ++count_;
    }

    // Asks only whether the X server has the XTest extension. The four numbers are required by the
    // call and not used.
    bool can_send_keys() override {
        if (!attach("The paste-keys check")) return false;
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(gdk_x11_display_get_xdisplay(display_), &event, &error, &major, &minor);
    }

    bool send_paste_keys() override {
        if (!can_send_keys()) return false;
        Display* x = gdk_x11_display_get_xdisplay(display_);
        // XTest sends key codes, which depend on the keyboard layout. Zero means that no key
        // produces the symbol, and nothing is pressed in that case.
        KeyCode control = XKeysymToKeycode(x, XK_Control_L);
        KeyCode v = XKeysymToKeycode(x, XK_v);
        if (control == 0 || v == 0) return false;
        // Control goes down first and up last, so that V arrives as Control+V. Both lookups are
        // done before the first press, so no failure can return with a key held down.
        XTestFakeKeyEvent(x, control, True, CurrentTime);
        XTestFakeKeyEvent(x, v, True, CurrentTime);
        XTestFakeKeyEvent(x, v, False, CurrentTime);
        XTestFakeKeyEvent(x, control, False, CurrentTime);
        // Xlib buffers requests, so without the flush the key events could wait until some later
        // call sends them.
        XFlush(x);
        return true;
    }

private:
    // Binds to the default display on first use: the platform is built
    // before the display is known to be there, and headless tools never
    // open one.
    bool attach(const char* what) {
        // The thread check comes before the early return, so it covers later calls as well as the
        // first.
        linux_main::expect_main_context(what);
        if (clipboard_) return true;
        GdkDisplay* display = gdk_display_get_default();
        // Nothing is stored on failure, so a later call tries again and can succeed once the
        // display is open.
        if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
        display_ = display;
        clipboard_ = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
        handler_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&GtkClipboardAccess::on_owner_change), this);
        return true;
    }

    static void on_owner_change(GtkClipboard*, GdkEventOwnerChange* event, gpointer self) {
        auto* access = static_cast<GtkClipboardAccess*>(self);
        // The owner is null when nobody holds the clipboard any more. That counts as a change, and
        // the explicit None test is needed because `own_window_` is also None before the first
        // write.
        Window owner = event->owner ? gdk_x11_window_get_xid(event->owner) : None;
        if (owner == None || owner != access->own_window_) ++access->count_;
        // Our own writes are reported too: whoever watches decides from the
        // counter whether there is anything new to read.
        if (access->changed_) access->changed_();
    }

    // Runs whenever someone asks for our contents, possibly many times for one write, so it leaves
    // `offered` unchanged. The 8 is the unit size in bits, and the text call converts to whichever
    // text target was requested.
    static void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
        const auto* offered = static_cast<const Offered*>(data);
        if (info == kImage)
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                   reinterpret_cast<const guchar*>(offered->bytes.data()),
                                   static_cast<gint>(offered->bytes.size()));
        else
            gtk_selection_data_set_text(selection, offered->bytes.data(), static_cast<gint>(offered->bytes.size()));
    }

    // The counterpart of `offered.release()` in `write`: the unique_ptr takes the contents back
    // and frees them.
    static void release(GtkClipboard*, gpointer data) { std::unique_ptr<Offered> gone(static_cast<Offered*>(data)); }

    static void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        // Taking ownership first frees the request on every path, including the early return.
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        if (!*request->alive) return;
        ClipboardOffer offer;
        // GTK passes null atoms when the targets could not be fetched. The target list then stays
        // empty, but the applications are still described and `offer_done` still runs.
        for (gint i = 0; atoms && i < count; ++i) {
            glib::GCharPtr name(gdk_atom_name(atoms[i]));
            if (name) offer.targets.emplace_back(name.get());
        }
        describe_applications(request->display, offer);
        request->offer_done(std::move(offer));
    }

    // The owner's application and the active one, by their WM_CLASS names.
    // Windows may vanish while they are read: X errors are trapped.
    static void describe_applications(GdkDisplay* display, ClipboardOffer& offer) {
        Display* x = gdk_x11_display_get_xdisplay(display);
        // Without the trap, GDK's handler would end the program on an X error such as BadWindow.
        // Each push needs its pop, so an early return must not be added in between.
        gdk_x11_display_error_trap_push(display);
        Window owner = XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
        if (owner != None) {
            // The owning window is often a hidden helper without a useful class, which is why the
            // client's top-level windows are read as well.
            add_names(offer.application_classes, class_of(x, owner));
            for (Window top : sibling_top_levels(x, owner)) add_names(offer.application_classes, class_of(x, top));
        }
        auto active = window_property<Window>(x, DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!active.empty() && active.front() != None) {
            auto names = class_of(x, active.front());
            add_names(offer.application_classes, names);
            // The source is named after the active window, not the clipboard's owner, whose names
            // go only into `application_classes`.
            if (names && !names->klass.empty()) offer.source = names->klass;
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    static void on_text(GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        if (!*request->alive) return;
        ClipboardData out;
        // Null text means that none could be fetched, and `out` keeps its default outcome. With a
        // limit of 10, a text of 10 bytes is read and one of 11 is reported as too large, without
        // any bytes.
        if (text) {
            std::size_t length = std::strlen(text);
            if (length > request->limit) {
                out.outcome = ClipboardData::Outcome::too_large;
            } else {
                out.outcome = ClipboardData::Outcome::read;
                out.bytes.assign(text, length);
            }
        }
        request->data_done(std::move(out));
    }

    static void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        if (!*request->alive) return;
        ClipboardData out;
        // A failed fetch has length -1. The checks for a positive length come before the cast,
        // which would turn -1 into a huge size. Failed and empty contents both keep the default
        // outcome.
        gint length = selection ? gtk_selection_data_get_length(selection) : -1;
        if (length > 0 && static_cast<std::size_t>(length) > request->limit) {
            out.outcome = ClipboardData::Outcome::too_large;
        } else if (length > 0) {
            out.outcome = ClipboardData::Outcome::read;
            const guchar* bytes = gtk_selection_data_get_data(selection);
            out.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        }
        request->data_done(std::move(out));
    }

    // Set to false by the destructor; each pending request holds a reference, so the flag outlives
    // this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GdkDisplay* display_ = nullptr;
    GtkClipboard* clipboard_ = nullptr;
    gulong handler_ = 0;
    // The window that owned the clipboard right after our last write, used to recognise the report
    // of that write.
    Window own_window_ = None;
    std::int64_t count_ = 0;
    std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<ClipboardAccess> make_linux_clipboard_access() { return std::make_unique<GtkClipboardAccess>(); }

}  // namespace kova_desktop::native
