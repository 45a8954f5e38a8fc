#pragma once
// The X server's screen saver as any client of DISPLAY sees it. Xlib stays
// in the source file: its macros would rename the tests' own names.

namespace kova_desktop::testing {

class ScreenSaverWatch {
public:
    ScreenSaverWatch();
    ~ScreenSaverWatch();
    ScreenSaverWatch(const ScreenSaverWatch&) = delete;
    ScreenSaverWatch& operator=(const ScreenSaverWatch&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Blank after one second without input, so that a hold that does not
    // hold shows at once.
    void blank_after_one_second();
    bool blanked();

private:
    void* display_ = nullptr;
};

}  // namespace kova_desktop::testing
