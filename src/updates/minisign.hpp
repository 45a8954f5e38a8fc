#pragma once
// Checking an update package against a minisign signature: the prehashed form
// ("ED": Ed25519 over the BLAKE2b-512 digest of the file) and the legacy form
// ("Ed": Ed25519 over the file itself). The trusted comment is signed as well
// and must name the version the package was signed for, so that an older
// signed package cannot be offered again as a newer release.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::updates {

// public_key: base64 of a minisign public-key file (comment line + key line).
// signature: base64 of a minisign signature file (four lines).
// version: the release version the trusted comment must name ("version:X");
// none accepts any.
Status verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                       std::string_view signature, std::optional<std::string_view> version);

}  // namespace kova_desktop::updates
