#pragma once
// Pending one-shot OAuth callback listeners on the loopback interface: at
// most eight, each taken once by the sign-in that waits on it, and closed
// when it has waited or after three minutes unused.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::mcp {

inline constexpr std::size_t kMaxPendingSignIns = 8;
inline constexpr std::chrono::seconds kSignInLimit{180};

struct OpenedListener {
    std::string id;   // 32 lower-case hex digits
    std::string url;  // "http://127.0.0.1:PORT/mcp/callback"
};

class AuthListeners {
public:
    using Clock = std::chrono::steady_clock;

    // Binds a listener on 127.0.0.1 at a port the system picks and keeps it.
    Result<OpenedListener> open(Clock::time_point now = Clock::now());
    // The listener of `id`, taken out: "Sign-in expired" when there is none.
    Result<UniqueFd> take(const std::string& id);

    // Fired when the application quits: every sign-in still waiting ends.
    runtime::StopSignal quitting() const { return quitting_; }
    void quit() { quitting_.trigger(); }

private:
    struct Pending {
        Clock::time_point created;
        UniqueFd listener;
    };
    std::mutex mutex_;
    std::map<std::string, Pending> pending_;
    runtime::StopSignal quitting_;
};

// At exit: the sign-ins still waiting for their browser end at once.
void stop_sign_in_waits(App& app);

}  // namespace kova_desktop::utility::mcp
