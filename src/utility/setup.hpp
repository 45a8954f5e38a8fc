#pragma once
// The launcher side of start-up: opens the local store and registers the
// launcher's states and services.

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

Status setup_utility(App& app);

// 32 lower-case hexadecimal characters from the store's random source.
Result<std::string> random_token(store::Connection& db);

}  // namespace kova_desktop::utility
