#pragma once
// Checking an update package against a minisign signature: the prehashed form
// ("ED": Ed25519 over the BLAKE2b-512 digest of the file) and the legacy form
// ("Ed": Ed25519 over the file itself). The trusted comment is signed as well
// and must name the version the package was signed for, so that an older
// signed package cannot be offered again as a newer release.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <openssl/types.h>

#include "core/result.hpp"

namespace kova_desktop::updates {

using Blake2b512Digest = std::array<std::uint8_t, 64>;

// The digest the prehashed form signs, taken piece by piece while a package
// streams in, so that the package never has to be read again for it.
class PackageDigest {
public:
    PackageDigest();
    ~PackageDigest();
    PackageDigest(const PackageDigest&) = delete;
    PackageDigest& operator=(const PackageDigest&) = delete;

    // False when the digest cannot be computed (then `finish` answers none).
    bool add(std::span<const std::uint8_t> piece);
    std::optional<Blake2b512Digest> finish();

private:
    EVP_MD_CTX* context_;
    bool failed_ = false;
};

// public_key: base64 of a minisign public-key file (comment line + key line).
// signature: base64 of a minisign signature file (four lines).
// version: the release version the trusted comment must name ("version:X");
// none accepts any.
// prehash: the package's BLAKE2b-512 digest when the caller took it already;
// the legacy form reads the package itself either way.
Status verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                       std::string_view signature, std::optional<std::string_view> version,
                       const std::optional<Blake2b512Digest>& prehash = std::nullopt);

}  // namespace kova_desktop::updates
