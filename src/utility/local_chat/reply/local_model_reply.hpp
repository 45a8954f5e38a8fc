#pragma once
// One reply of a model server on this machine: the chosen model still
// served, the Ollama capability check, and each model pass streamed from
// POST v1/chat/completions into the turn's answer, the store and the windows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/local_chat/local_events.hpp"
#include "utility/local_chat/tools/local_tool_loop.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::local_chat {

// What the turn lends to its reply.
struct LocalRun {
    App& app;
    std::uint16_t port = 0;
    std::string model;
    std::string request_id;
    std::vector<nlohmann::json> messages;
    std::vector<chat::DesktopTarget> windows;
    // Runs the desktop tool calls of a reply with windows; `run_local_chat`
    // sets it once the windows are checked.
    LocalToolRunner tool_runner;
    response_metrics::ResponseTimer& timer;
    AnswerBuffer& answer;
    LocalEmitter& emitter;
    // Fires when the turn's stop signal wins; every wait of the reply ends then.
    runtime::StopSignal* interrupt = nullptr;
    // Each pass, from sending the request to the last byte of its answer.
    std::chrono::milliseconds pass_limit{300000};
};

// Completed with the output-token count of the last pass when the server
// reported one, or the sentence that ends the reply.
Result<std::optional<std::uint64_t>> run_local_chat(LocalRun& run);
Result<std::optional<std::uint64_t>> stream_local_model(LocalRun& run);

// The request body of one pass, keys in ascending byte order; `tools` only
// with windows.
nlohmann::json local_request_body(const std::string& model, const std::vector<nlohmann::json>& messages,
                                  const nlohmann::json* tools = nullptr);

}  // namespace kova_desktop::utility::local_chat
