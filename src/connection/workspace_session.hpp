#pragma once
// What an authenticated call to the workspace service needs: the service's
// base address and a copy of the session cookie pair. Take one at the start
// of an operation and keep it for the whole operation; a sign-out meanwhile
// does not change a copy already taken.

#include <string>

#include "connection/url.hpp"
#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::connection {

class SessionMemory;

inline constexpr const char* kSignInNeeded =
    "Unlock your saved Kova session or sign in with Chrome to use workspace AI.";

struct WorkspaceSession {
    Url base_url;        // the service origin, path "/"
    std::string cookie;  // "__Host-kova_session=…", sent as the Cookie header
};

// The session in memory, or "Session lock" / the sign-in sentence. Takes
// only the cookie's own lock, so it answers at once from any thread.
Result<WorkspaceSession> require_session(SessionMemory& memory);
Result<WorkspaceSession> require_session(App& app);

}  // namespace kova_desktop::connection
