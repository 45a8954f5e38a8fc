#pragma once

#include <string>

namespace kova_desktop::testing {

// Locks every collection of the session's Secret Service, as a session lock
// or a timeout would. Answers an empty string, or what went wrong.
std::string lock_all_collections();

}  // namespace kova_desktop::testing
