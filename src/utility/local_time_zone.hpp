#pragma once
// The user's time zone, as the C library reads it: the zone TZ names, else
// the system's.

#include <date/tz.h>

namespace kova_desktop::utility {

// None when neither TZ nor the system names a zone the database knows.
const date::time_zone* local_time_zone();

}  // namespace kova_desktop::utility
