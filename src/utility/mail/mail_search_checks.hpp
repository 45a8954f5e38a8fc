#pragma once
// The checks a mail search passes before anything is sent.

#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::utility::mail {

inline constexpr std::size_t kQueryLimitUnits = 400;

// The query as sent (trimmed), or nothing when the account id is not 1 to
// 256 bytes, the trimmed query is empty, the query as typed is longer than
// 400 UTF-16 code units, or it holds a line break or NUL.
std::optional<std::string> checked_search_query(std::string_view account_id, std::string_view query);

}  // namespace kova_desktop::utility::mail
