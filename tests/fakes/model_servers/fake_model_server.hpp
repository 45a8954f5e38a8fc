#pragma once
// Scripted stand-ins for model servers on this machine, plain HTTP on
// 127.0.0.1, speaking the wire format of the two kinds the application
// talks to: an OpenAI-compatible server (model list and streamed chat
// completions as `data:` lines ending in `data: [DONE]`) and an Ollama-shaped
// one (the same two paths plus the model details of `api/show`, on its own
// port 11434; see private_network.hpp for how a test gets that port).
//
//   testing::FakeModelServer server;                      // any free port
//   server.on("GET", "/v1/models", testing::model_list({"llama", "qwen"}));
//   server.on("POST", "/v1/chat/completions",
//             testing::completion_stream({testing::openai_delta("Hel"), testing::openai_delta("lo", "stop")}));
//   … the code under test …
//   server.requests_to("/v1/chat/completions")[0].body;
//
// Every wait of a reply ends at once when the fake stops.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kova_desktop::testing {

struct ModelReply {
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::string> pieces;  // the body, sent in these pieces, chunked
    std::chrono::milliseconds head_delay{0};
    std::chrono::milliseconds piece_delay{0};  // before each piece after the first
    std::chrono::milliseconds hold_open{0};    // after the last piece, before the body ends
    // After the pieces, this many bytes of `filler`, made as they are sent.
    std::uint64_t filler_bytes = 0;
    char filler = ' ';
};

struct ModelRequest {
    std::string method;
    std::string path;
    std::string content_type;
    std::string body;
};

class FakeModelServer {
public:
    // Port 0 takes any free loopback port.
    explicit FakeModelServer(std::uint16_t port = 0);
    ~FakeModelServer();
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    // Every request to method+path gets this reply (replaces earlier scripts).
    void on(const std::string& method, const std::string& path, ModelReply reply);
    // Queues replies: each request takes the next; the last one repeats.
    void then(const std::string& method, const std::string& path, ModelReply reply);
    // Every request to method+path is answered by `answer`, which sees the
    // request (for a model that acts on what the previous pass returned).
    void respond(const std::string& method, const std::string& path,
                 std::function<ModelReply(const ModelRequest&)> answer);

    std::vector<ModelRequest> requests_to(const std::string& path) const;
    // Waits until `count` requests to `path` arrived.
    bool wait_for_requests(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const;

    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- the wire format --------------------------------------------------------

ModelReply json_reply(int status, std::string body);
// {"object":"list","data":[{"id":…,"object":"model","created":…,"owned_by":…}, …]}
ModelReply model_list(const std::vector<std::string>& ids);

// text/event-stream of these `data:` payloads, one event each, in pieces of
// the given size (0: one piece per event), and the closing [DONE] unless
// told otherwise.
struct StreamOptions {
    bool done = true;
    std::size_t piece_bytes = 0;
    std::chrono::milliseconds delay{0};
};
ModelReply completion_stream(const std::vector<std::string>& data, StreamOptions options = {});

// One chat.completion.chunk as an OpenAI-compatible server writes it while
// streaming with usage requested ("usage": null on every content chunk).
std::string openai_delta(const std::string& text, std::optional<std::string> finish_reason = std::nullopt);
// One streamed piece of a tool call as an OpenAI-compatible server writes
// it: the first piece of a call carries its id, type and name, later ones
// only more of the arguments.
struct ToolCallFragment {
    std::uint64_t index = 0;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::string arguments;
};
std::string openai_tool_call_delta(const ToolCallFragment& fragment,
                                   std::optional<std::string> finish_reason = std::nullopt);
// The closing usage chunk: no choices, the usage of the whole completion.
std::string openai_usage(std::uint64_t prompt_tokens, std::uint64_t completion_tokens,
                         std::optional<std::uint64_t> reasoning_tokens = std::nullopt);
// One chunk as the Ollama server's OpenAI-compatible endpoint writes it.
std::string ollama_delta(const std::string& text, std::optional<std::string> finish_reason = std::nullopt);
// The answer of Ollama's POST /api/show for a downloaded model with these
// capabilities (nothing: an older server without the member).
ModelReply ollama_show(std::optional<std::vector<std::string>> capabilities);

}  // namespace kova_desktop::testing
