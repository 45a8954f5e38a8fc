/*
 * Reads, deletes or stores one server's credential in the keyring. mcp_account hashes the server
 * address into the account name, and mcp_credential uses that name under a fixed service; its
 * optional value selects the operation.
 */
#include "utility/mcp/mcp_secret.hpp"

#include <variant>

#include "core/build_settings.hpp"
#include "utility/text/sha256_hex.hpp"

namespace kova_desktop::utility::mcp {
namespace {

const std::string kService = std::string(build::kIdentifier) + ".mcp";

}  // namespace

// The text is hashed exactly as given, so two spellings give two accounts unless the caller has
// normalised the address.
std::string mcp_account(const std::string& checked_address) { return sha256_hex(checked_address); }

Result<std::optional<std::string>> mcp_credential(native::Keyring* keyring, const std::string& account,
                                                  const std::optional<std::string>& value) {
    if (!keyring) return Error("Keychain unavailable.");
    if (!value) {
        auto read = keyring->read_with_prompt(kService, account);
        if (auto* text = std::get_if<std::string>(&read)) return std::optional<std::string>(std::move(*text));
        // A missing item is a normal answer, an empty optional, and not an error.
        if (std::holds_alternative<native::KeyringMissing>(read)) return std::optional<std::string>();
        if (std::holds_alternative<native::KeyringLocked>(read)) return Error("Unlock Keychain to use this app.");
        return Error("Could not read the app's sign-in from Keychain.");
    }
    if (value->empty()) {
        if (std::holds_alternative<native::KeyringFailure>(keyring->remove(kService, account)))
            return Error("Could not remove the app's sign-in from Keychain.");
        return std::optional<std::string>();
    }
    // Checked before the store call, so an oversized text leaves the saved one untouched; exactly
    // 65536 bytes still pass.
    if (value->size() > kMaxMcpSecretBytes) return Error("Credential too large");
    if (std::holds_alternative<native::KeyringFailure>(keyring->store(kService, account, "Kova chat app sign-in", *value)))
        return Error("Could not save the app's sign-in in Keychain.");
    return std::optional<std::string>();
}

}  // namespace kova_desktop::utility::mcp
