#pragma once
// What every Arena command checks first: the calling surface, identifiers
// that go into service paths, and the text of a queued follow-up.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility::arena {

inline constexpr const char* kWrongSurface = "Open Arena in the enabled launcher or chat window";
inline constexpr const char* kInvalidArenaId = "Invalid Arena ID";
inline constexpr const char* kBadFollowup = "Enter a follow-up of up to 12,000 characters.";
inline constexpr const char* kSessionChanged = "Kova session changed";

// Passes only for the windows labelled exactly "chat" or "launcher" while the
// launcher is enabled.
Status require_arena_surface(App& app, std::string_view window_label);

// 1 to 120 bytes of ASCII letters, digits, "_" and "-": such an identifier is
// placed into a service path as it is, so nothing else may pass.
Status validate_arena_id(std::string_view id);

// Not blank, at most 48,000 bytes and 12,000 UTF-16 code units.
Status validate_arena_followup(std::string_view text);

// The other surface: "launcher" for a call from "chat", else "chat".
std::string other_surface(std::string_view window_label);

}  // namespace kova_desktop::utility::arena
