#pragma once
// What the X server shows of a program's windows, read the way a user's
// desktop reads it: the managed client windows, their pixels on screen and
// their properties.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace kova_e2e {

// Pixels as 0xRRGGBB, rows from the top.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Share of pixels whose three channels are all at least 0xf0.
    double near_white_share(int top = 0, int bottom = -1) const;
    // Mean of (r + g + b) / 3 over the rows [top, bottom).
    double mean_level(int top, int bottom) const;
    void write_png(const std::filesystem::path& file) const;
};

class X11Connection {
public:
    explicit X11Connection(const std::string& display_name);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // A window the window manager manages (_NET_CLIENT_LIST) with this
    // title that is mapped and viewable.
    std::optional<unsigned long> find_viewable_client(const std::string& title);
    // Polls for it every few milliseconds; also answers when it was seen.
    std::optional<std::pair<unsigned long, std::chrono::steady_clock::time_point>> wait_for_viewable_client(
        const std::string& title, std::chrono::milliseconds limit);

    // The client window's contents, and the whole frame the window manager
    // drew around it (title bar included).
    Capture capture(unsigned long window);
    Capture capture_frame(unsigned long window);
    // A property of 32-bit items (_NET_WM_ICON), empty when it is not set.
    std::vector<unsigned long> cardinals(unsigned long window, const char* property);

private:
    unsigned long frame_of(unsigned long window);
    Display* display_ = nullptr;
};

// The sizes in a _NET_WM_ICON value (width, height pairs before each picture).
std::vector<std::pair<unsigned long, unsigned long>> icon_sizes(const std::vector<unsigned long>& net_wm_icon);

}  // namespace kova_e2e
