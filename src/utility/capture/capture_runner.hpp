#pragma once
// One screenshot or screen recording: waits out the delay, runs the tool
// (stored in the service, where a stop or a cancel reaches it), decides from
// its exit, its standard error and its file whether something was captured,
// and moves the file into the capture folder under a name of its own.
// Blocking: runs on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "utility/capture/capture_service.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

struct Captured {
    std::shared_ptr<SavedCapture> capture;
    bool copied = false;  // a recording put on the clipboard
};

// A value: captured; none: the user cancelled or stopped before anything was
// saved; an error: the sentence.
Result<std::optional<Captured>> run_screencapture(App& app, Mode mode, int delay_seconds,
                                                  const std::filesystem::path& folder, bool may_create);

// "Kova Screenshot 2026-01-31 09.05.07-0123456789abcdef.png" and the like.
std::string final_capture_name(Mode mode, std::int64_t seconds_since_epoch, std::uint64_t random);

// The sentence for a tool that saved nothing, with the folder's free space.
std::string describe_tool_failure(std::string_view error_text, const std::filesystem::path& folder);

// Moves `from` to `to` unless `to` exists; never replaces a file. Answers 0
// or the error number.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kova_desktop::utility::capture
