#pragma once
// Settings are text values by key in the table utility_settings. Every
// subsystem keeps its keys through these two accessors; the caller holds the
// store lock of UtilityState for the call.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

// The stored value, or `fallback` when there is no row or the query fails.
// Never reports an error.
std::string read_setting(store::Connection& db, std::string_view key, std::string_view fallback);

// Inserts or replaces one key; the SQLite error text on failure.
Status write_setting(store::Connection& db, std::string_view key, std::string_view value);

// A stored flag is true only when its text is exactly "true".
inline bool setting_flag(store::Connection& db, std::string_view key, bool fallback) {
    return read_setting(db, key, fallback ? "true" : "false") == "true";
}

}  // namespace kova_desktop::utility
