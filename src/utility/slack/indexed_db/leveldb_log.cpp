/*
 * Walks a log block by block, checks each record and hands the puts and deletions of complete
 * batches to the sink in file order. A batch in a single record is parsed in place; one spread
 * over several records is first joined in a buffer. The key and value views point into the log's
 * bytes or that buffer, so a sink must copy what it keeps. Damage found later does not take back
 * what the sink has received, so an error can follow delivered records.
 */
#include <string>

#include "utility/slack/indexed_db/byte_reader.hpp"
#include "utility/slack/indexed_db/crc32c.hpp"
#include "utility/slack/indexed_db/leveldb_files.hpp"

namespace kova_desktop::utility::slack {
namespace {

constexpr std::size_t kBlockSize = 32768;
// 4 bytes of checksum, 2 of length and 1 of type.
constexpr std::size_t kHeaderSize = 7;

enum RecordType : std::uint8_t { kZero = 0, kFull = 1, kFirst = 2, kMiddle = 3, kLast = 4 };

const Error kDamaged("The store log is damaged.");

// One write batch: a sequence number, a count and that many puts and
// deletions, numbered from the sequence number on.
Status read_batch(std::string_view batch, const RecordSink& sink) {
    ByteReader in(batch);
    auto sequence = in.fixed(8);
    auto count = in.fixed(4);
    if (!sequence || !count) return kDamaged;
    std::uint64_t seen = 0;
    while (!in.empty()) {
        // The loop condition guarantees this byte, which is why `tag` is used below without a
        // check.
        auto tag = in.byte();
        auto key_size = in.varint32();
        if (!key_size) return kDamaged;
        auto key = in.bytes(*key_size);
        if (!key) return kDamaged;
        StoreRecord record;
        record.key = *key;
        // A batch with sequence 100 and three operations numbers them 100, 101 and 102.
        record.sequence = *sequence + seen;
        if (*tag == 1) {
            auto value_size = in.varint32();
            if (!value_size) return kDamaged;
            auto value = in.bytes(*value_size);
            if (!value) return kDamaged;
            record.value = *value;
        } else if (*tag == 0) {
            record.deletion = true;
        } else {
            return kDamaged;
        }
        sink(record);
        ++seen;
    }
    // The count can only be compared at the end, after the sink has received the batch's records.
    if (seen != *count) return kDamaged;
    return {};
}

}  // namespace

Status read_log_file(std::string_view bytes, const RecordSink& sink) {
    std::string fragments;
    bool in_fragment = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The end of the block that holds `at`, or of the file if that comes first: 40000 / 32768
        // is 1, so the block ends at 65536.
        const std::size_t block_end = std::min(bytes.size(), (at / kBlockSize + 1) * kBlockSize);
        if (block_end - at < kHeaderSize) {
            // A block's trailer: too short for a header, never a record.
            at = block_end;
            continue;
        }
        // The check above leaves at least the seven header bytes, so these reads cannot come back
        // empty.
        ByteReader header(bytes.substr(at, kHeaderSize));
        const auto stored_crc = static_cast<std::uint32_t>(*header.fixed(4));
        const auto length = static_cast<std::size_t>(*header.fixed(2));
        const auto type = *header.byte();
        if (type == kZero && length == 0) {
            // Space that the writer reserved and never filled.
            at = block_end;
            continue;
        }
        if (at + kHeaderSize + length > block_end) {
            // Cut off by the end of the file: the log ends before it.
            if (block_end == bytes.size()) break;
            return kDamaged;
        }
        const std::string_view payload = bytes.substr(at + kHeaderSize, length);
        // The checksum covers the type byte, at offset 6 of the header, and the payload, but not
        // the length.
        const std::string_view checked = bytes.substr(at + 6, length + 1);
        if (mask_crc(crc32c(checked)) != stored_crc) return Error("A store log record fails its checksum.");
        at += kHeaderSize + length;

        // `in_fragment` keeps the order of the pieces: a first record opens a batch, middle and
        // last need an open one, and a full or first record may not interrupt it.
        switch (type) {
            case kFull:
                if (in_fragment) return kDamaged;
                KOVA_TRY(read_batch(payload, sink));
                break;
            case kFirst:
                if (in_fragment) return kDamaged;
                fragments.assign(payload);
                in_fragment = true;
                break;
            case kMiddle:
                if (!in_fragment) return kDamaged;
                fragments.append(payload);
                break;
            case kLast:
                if (!in_fragment) return kDamaged;
                fragments.append(payload);
                in_fragment = false;
                // The batch is parsed from `fragments` itself, so the buffer may be cleared only
                // after the sink has seen its records.
                KOVA_TRY(read_batch(fragments, sink));
                fragments.clear();
                break;
            default:
                return kDamaged;
        }
    }
    // A batch whose last fragment never reached the file was not written.
    return {};
}

}  // namespace kova_desktop::utility::slack
