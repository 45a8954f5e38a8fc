#pragma once
// One run of the desktop helper program: its command line and environment,
// the time and size limits, and the reading of its one JSON reply into the
// reply's data or one sentence for the user.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/desktop_tools/desktop_session.hpp"

namespace kova_desktop::utility::desktop_tools {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kRunLimit{12000};
inline constexpr std::size_t kMaxReplyBytes = 4194304;
inline constexpr const char* kStoppedSentence = "Stopped";
inline constexpr const char* kCallTimedOut = "Desktop operation timed out. Inspect its current state before retrying.";

// What may end a run early besides its own limit: the chat turn stopping,
// and the deadline of the whole tool call.
struct Interruption {
    const runtime::StopSignal* stop = nullptr;
    std::optional<Clock::time_point> call_deadline;
};

// The helper's reply read as the application reads it: the data on success,
// else the sentence of its error code.
Result<Json> read_sidecar_reply(std::string_view output, bool exited_successfully);

// The environment of a run: the inherited one without AGENT_DESKTOP_*
// variables, then the four of the session.
std::vector<std::string> sidecar_environment(const DesktopSession& session, char** inherited);

// Runs the helper with `arguments` (sub-command first) and answers the
// reply's data. Blocks the calling worker for at most 12 seconds.
Result<Json> call_sidecar(const DesktopSession& session, const std::vector<std::string>& arguments,
                          const Interruption& interruption = {},
                          std::chrono::milliseconds limit = kRunLimit);

// The sentence of a helper error code, without the code.
std::string sidecar_code_sentence(const std::string& code);

}  // namespace kova_desktop::utility::desktop_tools
