#pragma once
// The models a local server offers: its OpenAI-compatible model list, read
// under a size limit, filtered to models that run on this machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "native/loopback_listeners.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::size_t kMaxModelListBytes = 2097152;
inline constexpr std::size_t kMaxModelIdBytes = 256;

// The ids of a model list answer, sorted by bytes, without duplicates;
// fails with "Invalid local model list" or "This port does not expose an
// OpenAI-compatible model list".
Result<std::vector<std::string>> read_model_list(std::string_view body);

// Asks the server on `port` (blocking, at most four seconds), once
// `listeners` tell that it is this user's. A fired `stop` ends the request
// at once with "Stopped".
Result<std::vector<std::string>> fetch_local_models(native::LoopbackListeners* listeners, std::uint16_t port,
                                                    runtime::StopSignal* stop = nullptr);

}  // namespace kova_desktop::utility::local_chat
