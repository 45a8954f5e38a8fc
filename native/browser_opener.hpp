#pragma once
// Opens a sign-in page in the user's browser: Google Chrome when installed,
// else Chromium, else the default browser. Behind an interface so that tests
// record the address instead of launching anything.

#include <memory>
#include <string>
#include <string_view>

namespace kova_desktop::native {

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // True when a browser was asked to open the address.
    virtual bool open(std::string_view url) = 0;
};

std::unique_ptr<BrowserOpener> make_system_browser_opener();

}  // namespace kova_desktop::native
