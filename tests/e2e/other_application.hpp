#pragma once
// Another application's window on the test display: a plain X11 client,
// named and with its process id like any toolkit's window, and what the
// window manager says about the active window and the stacking order.

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace kova_e2e {

class OtherApplicationWindow {
public:
    explicit OtherApplicationWindow(const std::string& display_name);
    ~OtherApplicationWindow();
    OtherApplicationWindow(const OtherApplicationWindow&) = delete;
    OtherApplicationWindow& operator=(const OtherApplicationWindow&) = delete;

    unsigned long id() const { return window_; }
    // The window manager's active window (_NET_ACTIVE_WINDOW), 0 for none.
    unsigned long active();
    // Whether `upper` is stacked above `lower` by the window manager.
    bool stacked_above(unsigned long upper, unsigned long lower);

private:
    std::vector<unsigned long> window_list(const char* property);
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace kova_e2e
