#pragma once
// The records the mail page, the sealed cache and the workspace service
// exchange. A summary is read into one canonical form: only the known keys,
// in their fixed order, every required key present with its type; other keys
// are dropped. Written back, that form is what the page and the cache get.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::utility::mail {

using Snapshot = nlohmann::ordered_json;

// A `Snapshot` from a parsed value; fails with a short reason.
Result<Snapshot> read_snapshot(const nlohmann::json& value);
// The same from JSON text; a key given twice fails it.
Result<Snapshot> parse_snapshot(std::string_view text);

// The copy that may be kept on disk: owned mailboxes, their messages, no
// mailbox settings; `checkedAt` as it is.
Snapshot owned_part(const Snapshot& snapshot);

}  // namespace kova_desktop::utility::mail
