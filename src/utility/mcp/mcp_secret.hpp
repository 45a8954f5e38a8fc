#pragma once
// The one private text the chat's MCP client keeps per server (its sign-in
// state), held in the Secret Service and nowhere else: the item is found by
// the hash of the server's checked address, so every spelling of one address
// reaches the same item.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "native/keyring.hpp"

namespace kova_desktop::utility::mcp {

inline constexpr std::size_t kMaxMcpSecretBytes = 65536;

// The item's account: 64 lower-case hex digits of the SHA-256 of the address.
std::string mcp_account(const std::string& checked_address);

// No value: the stored text or nothing; "": delete; other text: store.
// Blocking: runs on the blocking pool.
Result<std::optional<std::string>> mcp_credential(native::Keyring* keyring, const std::string& account,
                                                  const std::optional<std::string>& value);

}  // namespace kova_desktop::utility::mcp
