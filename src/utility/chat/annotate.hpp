#pragma once
// Adds what only this machine knows to a conversation fetched from the
// service: the reply still streaming here, the response metrics measured
// here and the desktop tool activity recorded here.

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility::chat {

Result<nlohmann::json> annotate_conversation(App& app, nlohmann::json conversation);

}  // namespace kova_desktop::utility::chat
