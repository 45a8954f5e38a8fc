#pragma once
// The store's two kinds of files: write-ahead logs (32 KiB blocks of
// checksummed records that hold write batches) and sorted tables (blocks,
// each checksummed and maybe Snappy-compressed, reached through an index
// block). Each reader hands every record to a sink and keeps none itself,
// so only what the sink keeps stays in memory.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::utility::slack {

struct StoreRecord {
    std::string_view key;
    std::string_view value;  // empty for a deletion
    std::uint64_t sequence = 0;
    bool deletion = false;
};

using RecordSink = std::function<void(const StoreRecord&)>;

// The largest block of a table once uncompressed.
inline constexpr std::uint64_t kMaxTableBlock = 64ull << 20;

// A log ends at its last complete record: a record cut off by the end of
// the file is what an interrupted write leaves, as the store's own
// recovery treats it. A checksum that fails inside a complete record, or a
// record that breaks the block layout before the end, is damage.
Status read_log_file(std::string_view bytes, const RecordSink& sink);

Status read_table_file(std::string_view bytes, const RecordSink& sink);

}  // namespace kova_desktop::utility::slack
