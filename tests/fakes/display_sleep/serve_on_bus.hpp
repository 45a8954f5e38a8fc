#pragma once
// The main loop of the fake desktop services: registers every interface of
// `introspection` at `path` on the bus, lets `prepare` add what else the
// service watches, owns `name` (printing "ready" once it does) and runs
// until the name is lost or the process is ended.

#include <gio/gio.h>

#include <cstdio>
#include <functional>

namespace kova_desktop::testing {

inline int serve_on_bus(GBusType type, const char* name, const char* path, const char* introspection,
                        const GDBusInterfaceVTable* vtable, gpointer service,
                        const std::function<void(GDBusConnection*)>& prepare = {}) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(type, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    for (int i = 0; node->interfaces[i]; ++i)
        g_dbus_connection_register_object(bus, path, node->interfaces[i], vtable, service, nullptr, nullptr);
    if (prepare) prepare(bus);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto acquired = [](GDBusConnection*, const gchar*, gpointer) {
        std::puts("ready");
        std::fflush(stdout);
    };
    auto lost = [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<GMainLoop*>(data)); };
    g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, acquired, lost, loop, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    return 0;
}

}  // namespace kova_desktop::testing
