#pragma once
// Semantic versions ("0.1.1-beta.41") and their precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::config {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
    std::string build;             // build metadata; no part of precedence

    static Result<SemVer> parse(std::string_view text);
    std::string text() const;

    // Precedence: build metadata is ignored; a pre-release orders before its
    // release; numeric identifiers compare as numbers and before words.
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace kova_desktop::config
