#include "login/saved_session.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "core/build_settings.hpp"
#include "main/app.hpp"

namespace kova_desktop::login {
namespace {

using connection::SessionMemory;

constexpr const char* kItemLabel = "Kova workspace session";

SessionMemory& memory_of(App& app) { return *app.state<SessionMemory>(); }

// One quiet read turned into the restore answer; puts the cookie into memory
// only when `keep` still says so once the read is back.
Result<std::string> restore_locked(SessionMemory& memory, const native::KeyringRead& read) {
    if (auto* cookie = std::get_if<std::string>(&read)) {
        auto slot = memory.cookie().lock();
        if (!slot) return std::move(slot).error();
        **slot = *cookie;
        return std::string("ready");
    }
    if (std::holds_alternative<native::KeyringMissing>(read)) return std::string("missing");
    if (std::holds_alternative<native::KeyringLocked>(read)) return std::string("locked");
    return Error("Could not read the saved session. Check your login Keychain and retry.");
}

Result<bool> cookie_present(SessionMemory& memory) {
    auto slot = memory.cookie().lock();
    if (!slot) return std::move(slot).error();
    return (*slot)->has_value();
}

}  // namespace

native::KeyringRead read_saved_session_quietly(native::Keyring& keyring) {
    return keyring.read_quietly(build::kIdentifier, kSessionAccount);
}

Result<std::string> read_saved_session(native::Keyring& keyring) {
    auto read = keyring.read_with_prompt(build::kIdentifier, kSessionAccount);
    if (auto* cookie = std::get_if<std::string>(&read)) return *cookie;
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

void announce_session_changed(App& app) {
    app.events().emit_all("utility-session-changed", nullptr);
    memory_of(app).notify_session_changed();
}

Result<std::string> restore_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    auto present = cookie_present(memory);
    if (!present) return std::move(present).error();
    if (*present) return std::string("ready");
    native::KeyringRead read;
    try {
        read = read_saved_session_quietly(memory.keyring());
    } catch (...) {
        return Error("Reading the saved session was interrupted");
    }
    return restore_locked(memory, read);
}

Result<std::string> restore_session_at_launch(App& app, std::chrono::milliseconds limit) {
    SessionMemory& memory = memory_of(app);
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto work = memory.work_lock().lock_until(deadline);
    if (!work) return Error("Restoring the saved session timed out");
    auto present = cookie_present(memory);
    if (!present) return std::move(present).error();
    if (*present) return std::string("ready");

    // The read runs on its own blocking thread so that this caller can stop
    // waiting; a late answer is thrown away.
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<native::KeyringRead> read;
        bool interrupted = false;
    };
    auto pending = std::make_shared<Pending>();
    native::Keyring* keyring = &memory.keyring();
    app.runtime().blocking().spawn([pending, keyring] {
        std::optional<native::KeyringRead> read;
        bool interrupted = false;
        try {
            read = read_saved_session_quietly(*keyring);
        } catch (...) {
            interrupted = true;
        }
        {
            std::lock_guard lock(pending->mutex);
            pending->read = std::move(read);
            pending->interrupted = interrupted;
        }
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->read || pending->interrupted; }))
        return Error("Restoring the saved session timed out");
    if (pending->interrupted) return Error("Reading the saved session was interrupted");
    return restore_locked(memory, *pending->read);
}

Status unlock_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    auto present = cookie_present(memory);
    if (!present) return std::move(present).error();
    if (*present) return {};
    if (memory.unlocking().exchange(true))
        return Error("The saved session is already being unlocked. Check the macOS dialog.");
    Result<std::string> read = Error("Unlocking the saved session was interrupted");
    try {
        read = read_saved_session(memory.keyring());
    } catch (...) {
        read = Error("Unlocking the saved session was interrupted");
    }
    memory.unlocking().store(false);
    if (!read) return std::move(read).error();
    {
        auto slot = memory.cookie().lock();
        if (!slot) return std::move(slot).error();
        **slot = *read;
    }
    announce_session_changed(app);
    return {};
}

Status forget_saved_session(App& app) {
    SessionMemory& memory = memory_of(app);
    auto work = memory.work_lock().lock();
    Status deleted = Error("Removing the saved session was interrupted");
    try {
        deleted = delete_saved_session(memory.keyring());
    } catch (...) {
        deleted = Error("Removing the saved session was interrupted");
    }
    if (!deleted) return deleted;
    bool had_cookie = false;
    {
        auto slot = memory.cookie().lock();
        if (!slot) return std::move(slot).error();
        had_cookie = (*slot)->has_value();
        (*slot)->reset();
    }
    if (had_cookie) memory.stop_workspace_replies();
    announce_session_changed(app);
    return {};
}

Result<bool> session_in_memory(App& app) { return cookie_present(memory_of(app)); }

}  // namespace kova_desktop::login
