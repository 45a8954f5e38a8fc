#pragma once
// The asset scheme: pages show the user's own files from the folders of the
// asset scope ("asset://localhost/" + the percent-encoded absolute path).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/byte_ranges.hpp"
#include "assets/scheme_types.hpp"

namespace kova_desktop::assets {

inline constexpr std::string_view kAssetScheme = "asset";

// The most one answer carries: far above any picture or recording the
// application keeps in the scope, and a bound on what one request can make
// the program hold.
inline constexpr std::uint64_t kMaxAssetAnswerBytes = 64ull * 1024 * 1024;

// Scope patterns such as "$APPDATA/utilities/clipboard/**": "$APPDATA" is
// the application data directory, "**" any number of folders, "*" and "?"
// stay within one path component.
class AssetScope {
public:
    AssetScope(std::vector<std::string> patterns, std::string app_data_dir);

    // Whether an absolute path lies inside the scope, read literally.
    bool allows(std::string_view path) const;

    const std::string& app_data_dir() const { return app_data_dir_; }

private:
    std::vector<std::string> patterns_;
    std::string app_data_dir_;
};

// Answers one asset-scheme request; it reads the file, so callers run it off
// the main thread. Refusals are 403 with an empty body: a ".." step, a path
// outside the scope, a name whose type is not served (decided from the name,
// before the disk is asked, so a refusal says nothing about what exists), a
// link anywhere below the data directory, an unreadable file, or an answer
// above kMaxAssetAnswerBytes. A missing file is 404; a Range header gives 206
// or 416. Served types go out with "X-Content-Type-Options: nosniff".
SchemeResponse answer_asset_request(const AssetScope& scope, const SchemeRequest& request,
                                    std::string_view page_origin);

}  // namespace kova_desktop::assets
