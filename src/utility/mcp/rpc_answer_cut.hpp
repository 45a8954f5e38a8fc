#pragma once
// Where an event-stream reply to one JSON-RPC request can stop being read:
// at the end of the event that carries the answer (result or error) to that
// request. Events end at a blank line ("\n\n" or "\r\n\r\n").

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::mcp {

// Whether the event carries the JSON-RPC answer (result or error) to the request `id`.
bool is_final_rpc_event(std::string_view event, const nlohmann::json& id);

class RpcAnswerCut {
public:
    explicit RpcAnswerCut(nlohmann::json id) : id_(std::move(id)) {}

    // Scans the body received so far (the same growing text on every call)
    // from where the last call stopped. The length to keep, through the
    // answering event's blank line, once that event is complete.
    std::optional<std::size_t> scan(std::string_view body);

private:
    nlohmann::json id_;
    std::size_t scanned_ = 0;
    std::size_t event_start_ = 0;
};

}  // namespace kova_desktop::utility::mcp
