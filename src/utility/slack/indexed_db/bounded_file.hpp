#pragma once
// Reads a whole file whose size is bounded before anything is read, so a
// huge or growing file in Slack's folders never costs more memory than the
// caller allows.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace kova_desktop::utility::slack {

// The bytes of a regular file of at most `limit` bytes. The texts of its
// errors stay inside the reader: callers turn them into their own outcome.
Result<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace kova_desktop::utility::slack
