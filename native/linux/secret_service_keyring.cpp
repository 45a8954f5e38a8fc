// The keyring through the Secret Service (libsecret). Every call blocks on
// D-Bus; callers run them on the blocking pool.

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "native/keyring.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

// Lets a unique_ptr drop its reference to a SecretValue, so the value is released on each way out
// of the function that fetched it.
struct ValueUnref {
    void operator()(SecretValue* v) const {
        if (v) secret_value_unref(v);
    }
};

using ServicePtr = glib::GObjectPtr<SecretService>;
using ErrorPtr = glib::GErrorPtr;
using TablePtr = glib::GHashTablePtr;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using PathList = glib::GStrvPtr;

// Items are matched by their attributes only, so items written by other
// Secret Service clients with the same service and account are found too.
const SecretSchema* schema() {
    // The table is static because schema() hands out a pointer to it. The entry with a null name
    // ends the attribute list, so a new attribute goes before it.
    static const SecretSchema value = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// The user's session bus: the address in the environment, else the
// per-user bus socket. Without either, no Secret Service is reachable; the
// bus is never autolaunched, which would start a second, empty keyring.
bool session_bus_known() {
    // An address that is set but empty counts as unset and falls through to the socket test.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info {};
    std::string socket = std::string(runtime) + "/bus";
    // The path must exist and be a socket; a plain file or directory named bus does not count.
    // This shows only that the socket is there, not that a daemon answers on it, so the calls that
    // follow can still fail.
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

constexpr const char* kNoBus = "no session bus";

// Takes a null error too: a call can come back without a result and without an error, and the
// caller still needs a text.
std::string describe(GError* error) { return error && error->message ? error->message : "keyring failure"; }

// Tells a locked or cancelled answer from a real fault. read reports the first as KeyringLocked
// and the second as KeyringFailure.
bool is_refusal(GError* error) {
    return error && (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
}

// The attribute names must be those of schema(), and the closing nullptr ends the variable
// argument list.
TablePtr attributes(const std::string& service, const std::string& account) {
    return TablePtr(secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
}

class SecretServiceKeyring final : public Keyring {
public:
    KeyringRead read_quietly(std::string_view service, std::string_view account) override {
        return read(std::string(service), std::string(account), false);
    }

    KeyringRead read_with_prompt(std::string_view service, std::string_view account) override {
        return read(std::string(service), std::string(account), true);
    }

    KeyringWrite store(std::string_view service, std::string_view account, std::string_view label,
                       std::string_view secret) override {
        if (!session_bus_known()) return KeyringFailure{kNoBus};
        // The views need not end in a NUL, which the C calls rely on, so each is copied into a
        // string that lives until the call returns.
        std::string s(service), a(account), l(label), value(secret);
        GError* raw = nullptr;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.c_str(), value.c_str(), nullptr,
                                                 &raw, "service", s.c_str(), "account", a.c_str(), nullptr);
        ErrorPtr error(raw);
        if (!ok || error) return KeyringFailure{describe(error.get())};
        return std::monostate{};
    }

    KeyringWrite remove(std::string_view service, std::string_view account) override {
        if (!session_bus_known()) return KeyringFailure{kNoBus};
        std::string s(service), a(account);
        GError* raw = nullptr;
        // The returned boolean only says whether something was removed. It is ignored, so removing
        // an entry that does not exist succeeds, and just a reported error counts as failure.
        secret_password_clear_sync(schema(), nullptr, &raw, "service", s.c_str(), "account", a.c_str(), nullptr);
        ErrorPtr error(raw);
        if (error) return KeyringFailure{describe(error.get())};
        return std::monostate{};
    }

private:
    KeyringRead read(const std::string& service, const std::string& account, bool allow_prompt) {
        if (!session_bus_known()) return KeyringFailure{kNoBus};
        GError* raw = nullptr;
        // The session opened here is what secrets are transferred over later, in secret_at.
        ServicePtr secret_service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
        ErrorPtr error(raw);
        if (!secret_service) return KeyringFailure{describe(error.get())};

        // The daemon's own answer splits the matches into unlocked and locked
        // ones; cached item properties could be stale.
        auto attrs = attributes(service, account);
        gchar** unlocked_raw = nullptr;
        gchar** locked_raw = nullptr;
        // GLib wants the error pointer to be null before each call, so it is cleared before being
        // used again.
        raw = nullptr;
        gboolean searched = secret_service_search_for_dbus_paths_sync(secret_service.get(), schema(), attrs.get(), nullptr,
                                                                      &unlocked_raw, &locked_raw, &raw);
        // Both lists get their owners before the result is checked, so the early return below
        // frees them as well.
        PathList unlocked(unlocked_raw), locked(locked_raw);
        error.reset(raw);
        if (!searched || error) return KeyringFailure{describe(error.get())};

        // An unlocked match wins even when locked ones exist, so no prompt appears as long as one
        // item can be read directly.
        const gchar* path = first(unlocked.get());
        if (!path && first(locked.get()) && allow_prompt) {
            // Only the first locked match is offered for unlocking, in a null-terminated array.
            // Its path still belongs to locked, which must outlive both the unlock call and the
            // secret_at call below.
            const gchar* wanted[] = {first(locked.get()), nullptr};
            gchar** done_raw = nullptr;
            raw = nullptr;
            secret_service_unlock_dbus_paths_sync(secret_service.get(), wanted, nullptr, &done_raw, &raw);
            PathList done(done_raw);
            error.reset(raw);
            // A refusal is let through here. If nothing was unlocked, the read then ends as
            // KeyringLocked, not as a failure.
            if (error && !is_refusal(error.get())) return KeyringFailure{describe(error.get())};
            if (first(done.get())) return secret_at(secret_service.get(), wanted[0]);
            return KeyringLocked{};
        }
        // With no unlocked match, one locked item gives KeyringLocked and two empty lists give
        // KeyringMissing, so a caller can tell a closed keyring from an absent entry.
        if (!path) return first(locked.get()) ? KeyringRead(KeyringLocked{}) : KeyringRead(KeyringMissing{});
        return secret_at(secret_service.get(), path);
    }

    // Covers a null list as well as an empty one. The result points into the list and is valid
    // only while the list lives.
    static const gchar* first(gchar** paths) { return paths && paths[0] ? paths[0] : nullptr; }

    static KeyringRead secret_at(SecretService* secret_service, const gchar* path) {
        GError* raw = nullptr;
        ValuePtr value(secret_service_get_secret_for_dbus_path_sync(secret_service, path, nullptr, &raw));
        ErrorPtr error(raw);
        // The item can be locked again between the search and this call, so that error is reported
        // as a lock and not as a failure.
        if (error && g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return KeyringLocked{};
        if (error || !value) return KeyringFailure{describe(error.get())};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // The bytes belong to value, so they are copied before it is released. The explicit length
        // keeps any NUL inside the secret.
        return std::string(bytes ? bytes : "", length);
    }
};

}  // namespace

std::unique_ptr<Keyring> make_system_keyring() { return std::make_unique<SecretServiceKeyring>(); }

}  // namespace kova_desktop::native
