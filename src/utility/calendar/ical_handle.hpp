#pragma once
// Ownership of libical's components and of the texts it hands out.

#include <memory>
#include <string>

#include <libical/ical.h>

namespace kova_desktop::utility::calendar {

struct IcalComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using IcalComponentPtr = std::unique_ptr<icalcomponent, IcalComponentFree>;

// A text that libical allocated for the caller ("_r" functions).
inline std::string take_ical_text(char* text) {
    if (!text) return {};
    std::string out(text);
    icalmemory_free_buffer(text);
    return out;
}

}  // namespace kova_desktop::utility::calendar
