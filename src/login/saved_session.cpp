/*
 * Moves the session cookie between the keyring and process memory. The functions that take a
 * Keyring touch only the keyring and leave locking to their caller. Restoring, unlocking and
 * forgetting hold the work lock from start to end, so they run one at a time, and take the cookie
 * lock only for short steps inside it. Restoring and unlocking look in memory first and leave the
 * keyring alone if a cookie is there. Unlocking and forgetting announce the change once memory is
 * up to date.
 */
#include "login/saved_session.hpp"

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "core/build_settings.hpp"
#include "main/app.hpp"
#include "runtime/deadline.hpp"

namespace kova_desktop::login {
namespace {

using connection::SessionMemory;

constexpr const char* kItemLabel = "Kova workspace session";

SessionMemory& memory_of(App& app) { return *app.state<SessionMemory>(); }

// One quiet read turned into the restore answer; puts the cookie into memory
// only when `keep` still says so once the read is back.
Result<std::string> restore_locked(SessionMemory& memory, const native::KeyringRead& read) {
    // Finding a cookie, no item or a locked keyring are normal answers: "ready", "missing" and
    // "locked". Whatever else the read holds becomes an error.
    if (auto* cookie = std::get_if<std::string>(&read)) {
        auto slot = KOVA_TRY(memory.cookie().lock());
        *slot = *cookie;
        return std::string("ready");
    }
    if (std::holds_alternative<native::KeyringMissing>(read)) return std::string("missing");
    if (std::holds_alternative<native::KeyringLocked>(read)) return std::string("locked");
    return Error("Could not read the saved session. Check your login Keychain and retry.");
}

Result<bool> cookie_present(SessionMemory& memory) {
    auto slot = KOVA_TRY(memory.cookie().lock());
    return slot->has_value();
}

}  // namespace

native::KeyringRead read_saved_session_quietly(native::Keyring& keyring) {
    // Reading, storing and removing use the same identifier and account, so they all address one
    // keyring item.
    return keyring.read_quietly(build::kIdentifier, kSessionAccount);
}

Result<std::string> read_saved_session(native::Keyring& keyring) {
    auto read = keyring.read_with_prompt(build::kIdentifier, kSessionAccount);
    if (auto* cookie = std::get_if<std::string>(&read)) return *cookie;
    // Only a missing item gets its own message; all other outcomes without a cookie count as a
    // failed unlock.
    if (std::holds_alternative<native::KeyringMissing>(read))
        return Error("No saved Kova session was found. Use Sign in with Chrome to connect.");
    return Error("The saved session could not be unlocked. Allow Kova in the macOS dialog or sign in with Chrome.");
}

Status store_saved_session(native::Keyring& keyring, std::string_view cookie) {
    auto written = keyring.store(build::kIdentifier, kSessionAccount, kItemLabel, cookie);
    if (std::holds_alternative<native::KeyringFailure>(written))
        return Error("Could not save desktop session in the credential store");
    return {};
}

Status delete_saved_session(native::Keyring& keyring) {
    auto removed = keyring.remove(build::kIdentifier, kSessionAccount);
    if (std::holds_alternative<native::KeyringFailure>(removed))
        return Error("Could not remove the saved Kova session from the Keychain");
    return {};
}

// Callers update the cookie and release its lock first, so a listener that looks at the session
// finds the new state.
void announce_session_changed(App& app) {
    app.events().emit_all("utility-session-changed", nullptr);
    memory_of(app).notify_session_changed();
}

Result<std::string> restore_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    if (KOVA_TRY(cookie_present(memory))) return std::string("ready");
    return restore_locked(memory, read_saved_session_quietly(memory.keyring()));
}

Result<std::string> restore_session_at_launch(App& app, std::chrono::milliseconds limit) {
    SessionMemory& memory = memory_of(app);
    // One deadline covers both waits: with a limit of 3 seconds, a lock that takes 1 second leaves
    // 2 for the read.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto work = memory.work_lock().lock_until(deadline);
    if (!work) return Error("Restoring the saved session timed out");
    if (KOVA_TRY(cookie_present(memory))) return std::string("ready");

    // The read runs on its own blocking thread so that this caller can stop
    // waiting; a late answer is thrown away.
    native::Keyring* keyring = &memory.keyring();
    // The read can outlast this call, so it captures a pointer to the keyring and no local
    // variable; the keyring has to outlive it.
    auto read = runtime::finish_by(app.runtime().blocking(), deadline,
                                   [keyring] { return read_saved_session_quietly(*keyring); });
    // Returns before restore_locked, so a timeout leaves the cookie in memory unchanged.
    if (!read) return Error("Restoring the saved session timed out");
    return restore_locked(memory, *read);
}

Status unlock_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    if (KOVA_TRY(cookie_present(memory))) return {};
    // exchange sets the flag and returns its earlier value in one step, so only the caller that
    // found it false goes on to prompt.
    if (memory.unlocking().exchange(true))
        return Error("The saved session is already being unlocked. Check the macOS dialog.");
    Result<std::string> read = read_saved_session(memory.keyring());
    // Cleared before the result is examined; otherwise a refused prompt would return early and
    // block later attempts.
    memory.unlocking().store(false);
    std::string cookie = KOVA_TRY(std::move(read));
    {
        auto slot = KOVA_TRY(memory.cookie().lock());
        *slot = std::move(cookie);
    }
    announce_session_changed(app);
    return {};
}

Status forget_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    // The keyring goes first: if removal fails, the cookie in memory stays and nothing is
    // announced.
    KOVA_TRY(delete_saved_session(memory.keyring()));
    bool had_cookie = false;
    {
        auto slot = KOVA_TRY(memory.cookie().lock());
        // Noted before the reset, because replies are stopped only if there was a session; the
        // change is announced in either case.
        had_cookie = slot->has_value();
        slot->reset();
    }
    if (had_cookie) memory.stop_workspace_replies();
    announce_session_changed(app);
    return {};
}

// Takes the cookie lock but not the work lock, so it does not wait for an unlock prompt in
// progress.
Result<bool> session_in_memory(App& app) { return cookie_present(memory_of(app)); }

}  // namespace kova_desktop::login
