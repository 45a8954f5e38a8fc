#pragma once
// The launcher gate that every local chat command passes first.

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility::local_chat {

// "Enable Launcher in Desktop settings" when the launcher is off, "Utility
// storage lock" when the store is unusable; holds no lock afterwards.
Status require_local_store(App& app);

}  // namespace kova_desktop::utility::local_chat
