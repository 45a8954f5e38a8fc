// The mailto handler through GIO's default applications, for this
// application's desktop entry `<application_id>.desktop`.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "native/linux/glib_ptr.hpp"
#include "native/mail_handler.hpp"

namespace kova_desktop::native {
namespace {

// Asks GIO anew on each call which application handles mailto links, and matches or registers this
// one by its desktop entry id, the only state kept.
constexpr const char* kMailType = "x-scheme-handler/mailto";

class GioMailHandler final : public MailHandler {
public:
    // An id "a.b" becomes "a.b.desktop", the form GIO uses, so one string serves both the lookup
    // and the comparison.
    explicit GioMailHandler(const std::string& application_id) : desktop_id_(application_id + ".desktop") {}

    bool installed() override { return own_entry() != nullptr; }

    bool is_default() override {
        glib::GObjectPtr<GAppInfo> current(g_app_info_get_default_for_type(kMailType, FALSE));
        const char* id = current ? g_app_info_get_id(current.get()) : nullptr;
        // With no default handler the id is null, which must not reach the string comparison.
        return id && desktop_id_ == id;
    }

    std::string current_name() override {
        glib::GObjectPtr<GAppInfo> current(g_app_info_get_default_for_type(kMailType, FALSE));
        const char* name = current ? g_app_info_get_display_name(current.get()) : nullptr;
        // Empty when mailto has no default; a std::string cannot be built from null.
        return name ? name : "";
    }

    bool make_default() override {
        auto own = own_entry();
        if (!own) return false;
        GError* error = nullptr;
        bool done = g_app_info_set_as_default_for_type(G_APP_INFO(own.get()), kMailType, &error);
        // GIO sets the error only on failure and leaves it to us to free; the caller learns just
        // false.
        if (error) g_error_free(error);
        return done;
    }

private:
    glib::GObjectPtr<GDesktopAppInfo> own_entry() {
        // Null when GIO finds no such entry.
        return glib::GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new(desktop_id_.c_str()));
    }

    std::string desktop_id_;
};

}  // namespace

std::unique_ptr<MailHandler> make_desktop_mail_handler(const std::string& application_id) {
    return std::make_unique<GioMailHandler>(application_id);
}

}  // namespace kova_desktop::native
