#include "native/platform.hpp"

namespace kova_desktop::native {

Platform make_linux_platform() {
    Platform platform;
    platform.keyring = make_system_keyring();
    platform.browser = make_system_browser_opener();
    platform.applications = make_system_application_index();
    // After the display is open: hot keys grab keys on its root window.
    platform.hot_keys = make_system_hot_keys();
    return platform;
}

}  // namespace kova_desktop::native
