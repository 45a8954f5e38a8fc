#pragma once
// AES-256-GCM with a fresh 12-byte nonce per seal and no associated data,
// laid out as nonce ‖ ciphertext ‖ tag.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova_desktop::utility::mail {

using SealKey = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// Nothing when the random source or the cipher fails.
std::optional<std::vector<std::uint8_t>> seal(const SealKey& key, std::string_view plaintext);
// Nothing when the value is too short or does not authenticate.
std::optional<std::string> open_sealed(const SealKey& key, std::span<const std::uint8_t> sealed);

}  // namespace kova_desktop::utility::mail
