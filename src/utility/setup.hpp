#pragma once
// The launcher side of start-up: opens the local store and registers the
// launcher's states and services.

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility {

Status setup_utility(App& app);

}  // namespace kova_desktop::utility
