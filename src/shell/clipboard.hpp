#pragma once
// Text put on the system clipboard by the application itself.

#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::shell {

// Puts `text` on the clipboard marked as concealed, so that clipboard
// managers that honour the password-manager hint do not keep it. Main thread
// only. Fails when there is no display.
Status copy_concealed_text(std::string_view text);

}  // namespace kova_desktop::shell
