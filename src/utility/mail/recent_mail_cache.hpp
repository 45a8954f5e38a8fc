#pragma once
// The last summary of recent mail, kept in the one-row table
// `private_recent_mail`, enciphered under a key derived from the session that
// fetched it: another session, a changed byte or a stale summary reads as no
// cache, and such a row is removed. The caller holds the store lock for the
// whole of one operation.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "utility/mail/mail_records.hpp"
#include "utility/mail/sealed_box.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::mail {

// A summary is usable while 0 <= now - checkedAt < one day.
inline constexpr std::int64_t kFreshForMs = 86'400'000;

SealKey recent_mail_key(std::string_view key_material);

// Stores the owned part of the summary, or clears the row when no owned
// mailbox is left. "Could not encode recent mail", "Could not protect recent
// mail", "Could not save recent mail", "Could not clear recent mail".
Status seal_recent_mail(store::Connection& db, std::string_view key_material, const Snapshot& snapshot);
// "Could not read recent mail", "Could not clear recent mail".
Result<std::optional<Snapshot>> open_recent_mail(store::Connection& db, std::string_view key_material,
                                                 std::int64_t now_ms);
// "Could not clear recent mail".
Status clear_recent_mail(store::Connection& db);

}  // namespace kova_desktop::utility::mail
