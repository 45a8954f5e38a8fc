#pragma once
// What the core asks of the window system. The GTK shell implements it; the
// headless runner answers as if no window were open.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop {

class WindowShell {
public:
    virtual ~WindowShell() = default;

    virtual bool exists(std::string_view label) const = 0;
    virtual bool is_visible(std::string_view label) const = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    virtual Status close(std::string_view label) = 0;
};

// No display: no window exists, showing or hiding a missing window is not an error.
class HeadlessWindows final : public WindowShell {
public:
    bool exists(std::string_view) const override { return false; }
    bool is_visible(std::string_view) const override { return false; }
    Status show(std::string_view) override { return {}; }
    Status hide(std::string_view) override { return {}; }
    Status focus(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
};

}  // namespace kova_desktop
