/*
 * Compresses strings with Brotli and lists them in an AssetTable whose entries are views into
 * strings held by the same object. A path goes into storage first, then its stream, and only then
 * does the entry that views both join the table.
 */
#pragma once
// Small asset tables compressed at run time, for the scheme tests.

#include <brotli/encode.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"

namespace kova_desktop::assets::testing {

inline std::string brotli(const std::string& bytes) {
    // The size variable goes in as the buffer's capacity and comes back as the number of bytes
    // written, hence the resize.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
    out.resize(size);
    return out;
}

// Owns the paths and streams the table's views point into.
struct FixtureTable {
    // A deque leaves existing elements in place on push_back. A vector would move its strings when
    // it grows, and the views would dangle.
    std::deque<std::string> storage;
    AssetTable table;

    void add(const std::string& path, const std::string& bytes) {
        storage.push_back(path);
        std::string_view p = storage.back();
        storage.push_back(brotli(bytes));
        table.entries.push_back({p, storage.back()});
    }
    void add_raw(const std::string& path, const std::string& stream) {
        storage.push_back(path);
        std::string_view p = storage.back();
        storage.push_back(stream);
        table.entries.push_back({p, storage.back()});
    }
};

}  // namespace kova_desktop::assets::testing
