#pragma once
// The asset scheme: pages show the user's own files from the folders of the
// asset scope ("asset://localhost/" + the percent-encoded absolute path).

#include <string>
#include <string_view>
#include <vector>

#include "assets/scheme_types.hpp"

namespace kova_desktop::assets {

inline constexpr std::string_view kAssetScheme = "asset";

// Scope patterns such as "$APPDATA/utilities/clipboard/**": "$APPDATA" is
// the application data directory, "**" any number of folders, "*" and "?"
// stay within one path component.
class AssetScope {
public:
    AssetScope(std::vector<std::string> patterns, std::string app_data_dir);

    // Whether an absolute path lies inside the scope, read literally; with
    // `resolved_base` the data directory is taken with its links resolved.
    bool allows(std::string_view path, bool resolved_base = false) const;

private:
    std::vector<std::string> patterns_;
    std::string app_data_dir_;
};

// Answers one asset-scheme request. Refusals (a ".." step, a path outside
// the scope before or after resolving links, an unreadable file) are 403
// with an empty body; a missing file 404; a Range header gives 206 or 416.
SchemeResponse answer_asset_request(const AssetScope& scope, const SchemeRequest& request,
                                    std::string_view page_origin);

// A parsed "bytes=" header against a file of `size` bytes: inclusive
// [first, last] pairs, or nothing when the header is malformed or no range
// can be satisfied.
struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;
};
std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size);

}  // namespace kova_desktop::assets
