#pragma once
// Which windows may use screen capture: the launcher and the annotation
// editors ("screenshot-…"), and only while the launcher is enabled.

#include "core/result.hpp"

namespace kova_desktop {
class CommandContext;
}

namespace kova_desktop::utility::capture {

Status ensure_capture_allowed(CommandContext& call);

}  // namespace kova_desktop::utility::capture
