/*
 * Serves front-end files out of a table of brotli-compressed entries. The constructor builds an
 * index from path to entry position, and a lookup finds the position and decompresses that entry
 * anew, keeping no copy. Page hashes come from the same table without any decompression.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace kova_desktop::assets {
namespace {

// No file of the front end comes near this; it stops a corrupt stream from
// growing without bound.
constexpr std::size_t kMaxDecompressed = 256u << 20;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view data) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string out;
    std::size_t available_in = data.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(data.data());
    char buffer[64 * 1024];
    for (;;) {
        // The output window is reset on each pass, so a 150 KiB file needs at least three passes
        // through the 64 KiB buffer.
        std::size_t available_out = sizeof buffer;
        auto* next_out = reinterpret_cast<uint8_t*>(buffer);
        auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                    nullptr);
        out.append(buffer, sizeof buffer - available_out);
        // Checked after the append, so the text can pass the limit by at most one buffer before it
        // is dropped.
        if (out.size() > kMaxDecompressed) return std::nullopt;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::nullopt;  // trailing bytes after the stream
            return out;
        }
        // The whole input was handed over at the start, so a request for more input means a
        // truncated stream and falls through to failure.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // error, or the stream ends early
    }
}

AssetProvider::AssetProvider(const AssetTable& table) : table_(table) {
    // emplace keeps the first entry when a path occurs twice.
    for (std::size_t i = 0; i < table_.entries.size(); ++i) index_.emplace(table_.entries[i].path, i);
}

std::optional<std::string> AssetProvider::lookup_asset(std::string_view path) const {
    auto found = index_.find(path);
    if (found == index_.end()) return std::nullopt;
    return brotli_decompress(table_.entries[found->second].data);
}

std::vector<CspHash> AssetProvider::page_hashes(std::string_view html_path) const {
    std::vector<CspHash> out;
    if (auto page = table_.page_hashes.find(html_path); page != table_.page_hashes.end()) out = page->second;
    // The shared script hashes are added even for a page that has none of its own.
    out.insert(out.end(), table_.script_hashes.begin(), table_.script_hashes.end());
    return out;
}

}  // namespace kova_desktop::assets
