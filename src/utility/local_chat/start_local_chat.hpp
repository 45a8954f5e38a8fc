#pragma once
// One question answered by a model server on this machine: checks,
// registration, images, the stored turn, the reply raced against the stop
// signal, and how the turn ended (complete, steered, stopped or failed).

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "main/app.hpp"
#include "main/events.hpp"
#include "utility/local_chat/local_input.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::size_t kMaxLocalPromptBytes = 48000;
inline constexpr std::size_t kMaxLocalRequestIdBytes = 90;

// Returns when the turn has ended: success when it completed or was
// steered, otherwise the sentence (also sent as an error event once the
// turn had started).
Status start_local_chat(App& app, const std::string& window_label, const LocalInput& input, Channel channel);

// True when the text holds a byte other than ASCII letters, digits, "_" and "-".
bool has_invalid_id_char(std::string_view text);

}  // namespace kova_desktop::utility::local_chat
