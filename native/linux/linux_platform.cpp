#include "native/platform.hpp"

namespace kova_desktop::native {

Platform make_linux_platform() {
    Platform platform;
    platform.keyring = make_system_keyring();
    platform.browser = make_system_browser_opener();
    platform.window_focus = make_linux_window_focus();
    return platform;
}

}  // namespace kova_desktop::native
