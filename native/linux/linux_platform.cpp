#include "native/platform.hpp"

namespace kova_desktop::native {

Platform make_linux_platform() {
    Platform platform;
    platform.keyring = make_system_keyring();
    platform.browser = make_system_browser_opener();
    platform.clipboard = make_linux_clipboard_access();
    return platform;
}

}  // namespace kova_desktop::native
