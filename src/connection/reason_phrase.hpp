#pragma once
// The standard reason phrase of an HTTP status, for sentences that show a
// status the way people know it ("404 Not Found").

#include <string>

namespace kova_desktop::connection {

// "404 Not Found"; a status without a standard phrase is the number alone.
std::string status_with_reason(long status);

}  // namespace kova_desktop::connection
