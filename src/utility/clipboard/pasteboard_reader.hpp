#pragma once
// Reading another application's copy for the history. Contents marked as
// concealed, copied from (or while) a password manager, too large, blank or
// changed while being read yield no snapshot; nothing of them is kept.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "native/clipboard_access.hpp"

namespace kova_desktop::utility {

inline constexpr std::size_t kCapturedTextLimit = 1'048'576;     // bytes of UTF-8
inline constexpr std::size_t kCapturedImageLimit = 20'971'520;   // bytes as offered

// The format by which password managers mark what they copy as concealed.
inline constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";

struct PasteboardSnapshot {
    enum class Kind { text, image };
    // For text: the UTF-8 text; for an image: its PNG data, or its TIFF data
    // when there is no PNG, exactly as read.
    std::string content;
    std::optional<std::string> source;
    Kind kind = Kind::text;
};

// Whether an X11 application class (WM_CLASS instance or class name) is
// one of the known password managers; ASCII letter case is ignored.
bool is_password_manager(std::string_view application_class);

using SnapshotDone = std::function<void(std::optional<PasteboardSnapshot>)>;

// Main thread. `last` is the caller's last seen change count and is updated
// at once. When the count moved (and this is not the first reading, -1),
// starts reading and answers true; `done` runs once, when the read ends.
// Otherwise answers false and `done` never runs.
bool read_pasteboard(const std::shared_ptr<native::ClipboardAccess>& access, std::int64_t& last, SnapshotDone done);

}  // namespace kova_desktop::utility
