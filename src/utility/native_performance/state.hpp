#pragma once
// Launcher performance samples waiting to be reported.
//
// Samples are accepted only from the launcher and only under a session; they
// wait in memory (at most 24) and one report task sends them in batches of at
// most 8, one batch every 15 seconds. Samples accepted under one session are
// never sent under another.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "connection/workspace_session.hpp"
#include "runtime/named_lock.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::native_performance {

inline constexpr std::size_t kQueueLimit = 24;
inline constexpr std::size_t kBatchLimit = 8;

struct Waiting {
    std::deque<std::pair<connection::WorkspaceSession, nlohmann::json>> queue;
    bool running = false;
};

class State {
public:
    explicit State(std::chrono::milliseconds interval = std::chrono::seconds(15))
        : waiting_("Native performance lock"), interval_(interval) {}

    runtime::NamedLock<Waiting>& waiting() { return waiting_; }
    std::chrono::milliseconds interval() const { return interval_; }

private:
    runtime::NamedLock<Waiting> waiting_;
    std::chrono::milliseconds interval_;
};

// Checks and queues one sample from the window `window_label`; every refusal
// drops the sample silently. Starts the report task when none runs.
void accept_sample(App& app, const std::string& window_label, const nlohmann::json& sample);

// The sample in object form; fails on a member that a sample does not have.
Result<nlohmann::json> normalize_sample(const nlohmann::json& value);

// "major.minor.patch", plus "+N" when the pre-release part ends in a number.
std::string build_text(const std::string& version);

// The report sample: the sample as received without absent optional times,
// plus platform and build.
nlohmann::json report_sample(const nlohmann::json& sample, const std::string& build);

}  // namespace kova_desktop::utility::native_performance
