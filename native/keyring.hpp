#pragma once
// The user's keyring: generic secrets found by (service, account).
// Linux: the Secret Service through libsecret. Never a plaintext fallback:
// without a reachable Secret Service every operation fails.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace kova_desktop::native {

struct KeyringMissing {};  // no such item
struct KeyringLocked {};   // the item exists but cannot be read without the user's consent
struct KeyringFailure {    // anything else; the text is for diagnostics, never for users
    std::string detail;
};

using KeyringRead = std::variant<std::string, KeyringMissing, KeyringLocked, KeyringFailure>;
using KeyringWrite = std::variant<std::monostate, KeyringFailure>;

class Keyring {
public:
    virtual ~Keyring() = default;

    // Reads without any prompt: a locked item (or collection) answers KeyringLocked.
    virtual KeyringRead read_quietly(std::string_view service, std::string_view account) = 0;
    // Reads and lets the keyring ask the user to unlock; a refusal answers KeyringLocked.
    virtual KeyringRead read_with_prompt(std::string_view service, std::string_view account) = 0;
    // Creates the item or replaces its secret; one item per (service, account).
    virtual KeyringWrite store(std::string_view service, std::string_view account, std::string_view label,
                               std::string_view secret) = 0;
    // Deletes the item; a missing item is success.
    virtual KeyringWrite remove(std::string_view service, std::string_view account) = 0;
};

// The keyring of this desktop session.
std::unique_ptr<Keyring> make_system_keyring();

}  // namespace kova_desktop::native
