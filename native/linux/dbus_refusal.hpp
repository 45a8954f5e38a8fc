#pragma once
// The short reason a D-Bus peer gave for saying no: its error name when it
// answered with one, else GLib's own text.

#include <gio/gio.h>

#include <string>

#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {

inline std::string dbus_refusal(GError* error) {
    if (!error) return "no answer";
    if (g_dbus_error_is_remote_error(error)) {
        glib::GCharPtr name(g_dbus_error_get_remote_error(error));
        if (name) return name.get();
    }
    return error->message ? error->message : "no answer";
}

}  // namespace kova_desktop::native
