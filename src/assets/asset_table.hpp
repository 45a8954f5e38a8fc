#pragma once
// The front end as built into the program: one raw Brotli stream per file,
// the CSP hash of every script, and per-page extra hashes. The generated
// table lives in the program's read-only data; AssetProvider indexes it and
// decompresses a file on every lookup (nothing is cached).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kova_desktop::assets {

struct AssetEntry {
    std::string_view path;  // "/index.html", "/assets/index-CYFj0yfB.js"
    std::string_view data;  // one raw Brotli stream
};

struct CspHash {
    enum class Kind { script, style };
    Kind kind = Kind::script;
    std::string source;  // "'sha256-…'"

    bool operator==(const CspHash&) const = default;
};

struct AssetTable {
    std::vector<AssetEntry> entries;
    std::vector<CspHash> script_hashes;  // sorted by source text, duplicates kept
    std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes;
};

// The two placeholders a page may carry where a nonce belongs.
inline constexpr std::string_view kScriptNonceToken = "SCRIPT_NONCE_TOKEN";
inline constexpr std::string_view kStyleNonceToken = "STYLE_NONCE_TOKEN";

class AssetProvider {
public:
    explicit AssetProvider(const AssetTable& table);

    // The decompressed bytes of the entry with exactly this path.
    std::optional<std::string> lookup_asset(std::string_view path) const;

    // The page's own hashes (none when it has no key) followed by every
    // script hash.
    std::vector<CspHash> page_hashes(std::string_view html_path) const;

    const AssetTable& table() const { return table_; }

private:
    AssetTable table_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// Decompresses one raw Brotli stream; nothing on a corrupt stream.
std::optional<std::string> brotli_decompress(std::string_view data);

// The table generated from the front end's build output. Defined only in
// programs that link kova_web_assets.
const AssetTable& embedded_assets();

}  // namespace kova_desktop::assets
