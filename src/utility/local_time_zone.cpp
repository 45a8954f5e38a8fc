#include "utility/local_time_zone.hpp"

#include <cstdlib>
#include <string>

namespace kova_desktop::utility {

const date::time_zone* local_time_zone() {
    try {
        if (const char* tz = std::getenv("TZ"); tz && *tz) {
            std::string name = tz[0] == ':' ? tz + 1 : tz;
            try {
                return date::locate_zone(name);
            } catch (const std::exception&) {
                // A TZ rule string rather than a zone name: the system zone.
            }
        }
        return date::current_zone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace kova_desktop::utility
