#pragma once
// The saved session: the cookie pair in one keyring item (service = the
// application identifier, account "utility-session"), read back quietly at
// launch, read with the unlock prompt on request, replaced at sign-in and
// deleted at sign-out. Every function here blocks on the keyring: call them
// from the blocking pool.

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "native/keyring.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::login {

inline constexpr std::string_view kSessionAccount = "utility-session";

// Keyring operations on the session item.
native::KeyringRead read_saved_session_quietly(native::Keyring& keyring);
Result<std::string> read_saved_session(native::Keyring& keyring);
Status store_saved_session(native::Keyring& keyring, std::string_view cookie);
Status delete_saved_session(native::Keyring& keyring);

// "ready", "locked" or "missing" (SavedSessionStatus).
Result<std::string> restore_saved_session(App& app);
// The same under a time limit counted from the call; when it passes first the
// restore is abandoned and nothing is put into memory.
Result<std::string> restore_session_at_launch(App& app, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Reads the item with the unlock prompt and puts it into memory.
Status unlock_saved_session(App& app);
// Deletes the item, clears memory, stops workspace replies, tells every window.
Status forget_saved_session(App& app);
// Whether a cookie is in memory.
Result<bool> session_in_memory(App& app);

// Sends `utility-session-changed` to every window and the in-core listeners.
void announce_session_changed(App& app);

}  // namespace kova_desktop::login
