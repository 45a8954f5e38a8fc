// The badge through the launcher-entry signal: docks that show counts listen
// for com.canonical.Unity.LauncherEntry Update naming the application's
// desktop entry.

#include <gio/gio.h>

#include "native/launcher_badge.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

class LauncherEntryBadge final : public LauncherBadge {
public:
    explicit LauncherEntryBadge(const std::string& application_id)
        : uri_("application://" + application_id + ".desktop") {}

    void set_count(std::int64_t count) override {
        GError* error = nullptr;
        glib::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        // Without a session bus the badge is simply left alone, and the caller is not told.
        if (!bus) {
            if (error) g_error_free(error);
            return;
        }
        // Negative counts are sent as 0, and 0 hides the badge: -3 gives count 0 and not visible,
        // 5 gives count 5 and visible.
        const std::int64_t shown = count < 0 ? 0 : count;
        // The builder needs no cleanup here, because building the signal's "(sa{sv})" value
        // consumes it. The values added to it are floating and are taken over as well.
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(shown));
        g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(shown > 0));
        (void)g_dbus_connection_emit_signal(bus.get(), nullptr, "/com/kova/native/LauncherEntry",
                                            "com.canonical.Unity.LauncherEntry", "Update",
                                            g_variant_new("(sa{sv})", uri_.c_str(), &properties), nullptr);
        (void)g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    }

private:
    std::string uri_;
};

}  // namespace

std::unique_ptr<LauncherBadge> make_launcher_entry_badge(const std::string& application_id) {
    return std::make_unique<LauncherEntryBadge>(application_id);
}

}  // namespace kova_desktop::native
