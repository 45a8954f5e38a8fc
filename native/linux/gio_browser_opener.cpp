// The browser opener through GIO: desktop entries by id, then the handler of
// https addresses. The child is started without a shell.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "native/browser_opener.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

bool launch_entry(const char* desktop_id, const std::string& url) {
    glib::GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktop_id));
    if (!info) return false;
    GList uris = {const_cast<char*>(url.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_uris(G_APP_INFO(info.get()), &uris, nullptr, &error);
    glib::GErrorPtr ignored(error);
    return ok;
}

class GioBrowserOpener final : public BrowserOpener {
public:
    bool open(std::string_view url) override {
        std::string address(url);
        for (const char* id : {"google-chrome.desktop", "chromium.desktop"})
            if (launch_entry(id, address)) return true;
        GError* error = nullptr;
        gboolean ok = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
        glib::GErrorPtr ignored(error);
        return ok;
    }
};

}  // namespace

std::unique_ptr<BrowserOpener> make_system_browser_opener() { return std::make_unique<GioBrowserOpener>(); }

}  // namespace kova_desktop::native
