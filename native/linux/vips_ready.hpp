#pragma once
// libvips, started once for the whole process.

#include <vips/vips.h>

namespace kova_desktop::native {

inline bool vips_ready() {
    static const bool ready = [] {
        if (VIPS_INIT("kova-desktop") != 0) return false;
        // The images come from other applications: only the loaders that
        // are fit for untrusted input.
        vips_block_untrusted_set(TRUE);
        return true;
    }();
    return ready;
}

}  // namespace kova_desktop::native
