#include "fakes/model_servers/fake_model_server.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace kova_desktop::testing {

using Json = nlohmann::json;

struct FakeModelServer::Impl {
    std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>();
    std::thread thread;
    // Set once the listen call has returned; the destructor repeats its stop request until then.
    std::atomic<bool> listening_done{false};
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    // A queue's last reply is never removed, so it answers every further request for that key.
    std::map<std::string, std::deque<ModelReply>> scripts;  // "METHOD path"
    std::map<std::string, std::function<ModelReply(const ModelRequest&)>> answers;
    std::vector<ModelRequest> records;

    // False means the server is stopping and the reply should be abandoned. A delay of zero or
    // less returns true at once, without looking at the flag.
    bool pause(std::chrono::milliseconds d) {
        if (d.count() <= 0) return true;
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, d, [&] { return stopping; });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::optional<ModelReply> reply;
        std::function<ModelReply(const ModelRequest&)> answer;
        const ModelRequest recorded{req.method, req.path, req.get_header_value("Content-Type"), req.body};
        {
            std::lock_guard lock(mutex);
            records.push_back(recorded);
            const std::string key = req.method + " " + req.path;
            // A callback wins over a queue. The setters erase the other kind for the same key, so
            // the latest setting decides.
            if (auto found = answers.find(key); found != answers.end()) {
                answer = found->second;
            } else if (auto it = scripts.find(key); it != scripts.end() && !it->second.empty()) {
                reply = it->second.front();
                // With A and B queued, the requests get A, B, B and so on.
                if (it->second.size() > 1) it->second.pop_front();
            }
        }
        // Wakes wait_for_requests; a paused reply wakes too, finds `stopping` unchanged and sleeps
        // on.
        changed.notify_all();
        // Outside the lock: the answer may look at what was recorded.
        if (answer) reply = answer(recorded);
        // An unscripted path answers as a real server does.
        if (!reply) reply = json_reply(404, R"({"error":"404 page not found"})");
        if (!pause(reply->head_delay)) return;
        res.status = reply->status;
        // The provider below runs after this function has returned, so it shares ownership of the
        // reply instead of referring to a local.
        auto shared = std::make_shared<ModelReply>(std::move(*reply));
        // One call sends the whole body, so the offset is ignored. Returning false makes the
        // library break off the response, which the client sees as a cut stream.
        res.set_chunked_content_provider(shared->content_type, [this, shared](std::size_t, httplib::DataSink& sink) {
            for (std::size_t i = 0; i < shared->pieces.size(); ++i) {
                // The delay falls between pieces only: three pieces at 50 ms take about 100 ms.
                if (i > 0 && !pause(shared->piece_delay)) return false;
                const auto& p = shared->pieces[i];
                // An empty piece is not written, as a zero-length chunk would mark the end of a
                // chunked body, but its delay still counts.
                if (!p.empty() && !sink.write(p.data(), p.size())) return false;
            }
            // One 64 KiB block is written repeatedly, so a huge filler needs little memory. For
            // 150000 bytes the writes are 65536, 65536 and 18928.
            const std::string piece(64 * 1024, shared->filler);
            for (std::uint64_t left = shared->filler_bytes; left > 0;) {
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
                if (!sink.write(piece.data(), n)) return false;
                left -= n;
            }
            // Everything has been sent by now, but the client sees no end of the body until this
            // wait is over and done() is called.
            if (!pause(shared->hold_open)) return false;
            sink.done();
            return true;
        });
    }
};

// Both throws come before the thread is started, so a failed constructor leaves no thread to join.
// The handlers capture the Impl pointer, which stays valid until the destructor has joined that
// thread.
FakeModelServer::FakeModelServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    auto* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->set_read_timeout(30, 0);
    impl_->server->set_write_timeout(30, 0);
    if (port == 0) {
        int bound = impl_->server->bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw std::runtime_error("fake model server: cannot listen on 127.0.0.1");
        impl_->port = static_cast<std::uint16_t>(bound);
    } else {
        if (!impl_->server->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("fake model server: port " + std::to_string(port) + " is taken");
        impl_->port = port;
    }
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listening_done = true;
    });
    // Waits at most about one second (500 times 2 ms) for the server to run, then returns either
    // way.
    for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeModelServer::~FakeModelServer() {
    {
        // Set under the lock so that a pause cannot check the flag, miss the notification and then
        // sleep out its full delay.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    // stop() has no effect on a server that is not running yet, so a single early call could be
    // lost and the join would hang.
    while (!impl_->listening_done) {
        impl_->server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Replaces whatever was set for this method and path, so the reply repeats until something else is
// set.
void FakeModelServer::on(const std::string& method, const std::string& path, ModelReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->answers.erase(method + " " + path);
    auto& queue = impl_->scripts[method + " " + path];
    queue.clear();
    queue.push_back(std::move(reply));
}

// The callback runs on a server thread without the lock held, so it may call this object's methods
// but must guard state it shares with the test.
void FakeModelServer::respond(const std::string& method, const std::string& path,
                              std::function<ModelReply(const ModelRequest&)> answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.erase(method + " " + path);
    impl_->answers[method + " " + path] = std::move(answer);
}

// Appends to the queue. After on(A), then(B), the first request gets A and later ones B. If A was
// already served as the last entry it is still queued, so it answers once more before B.
void FakeModelServer::then(const std::string& method, const std::string& path, ModelReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->answers.erase(method + " " + path);
    impl_->scripts[method + " " + path].push_back(std::move(reply));
}

// Matches the path alone, so GET and POST requests to it come back together, in order of arrival.
std::vector<ModelRequest> FakeModelServer::requests_to(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ModelRequest> out;
    for (const auto& r : impl_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

// Counts every request since the server started, not since this call, and gives false when the
// limit passes first. A request counts before its reply is sent, so true does not mean that the
// client has its answer.
bool FakeModelServer::wait_for_requests(const std::string& path, std::size_t count,
                                        std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const auto& r : impl_->records)
            if (r.path == path) ++n;
        return n >= count;
    });
}

std::uint16_t FakeModelServer::port() const { return impl_->port; }

// ---- the wire format --------------------------------------------------------

ModelReply json_reply(int status, std::string body) {
    ModelReply reply;
    reply.status = status;
    reply.pieces.push_back(std::move(body));
    return reply;
}

ModelReply model_list(const std::vector<std::string>& ids) {
    // Starting from an explicit array makes an empty list of ids come out as [] and not null.
    Json data = Json::array();
    for (const auto& id : ids)
        data.push_back({{"id", id}, {"object", "model"}, {"created", 1765000000}, {"owned_by", "library"}});
    return json_reply(200, Json{{"object", "list"}, {"data", data}}.dump());
}

// With `piece_bytes` at 0 each event is a piece of its own. Otherwise the joined text is cut
// without regard to events or characters: "data: abc\n\n" at 4 bytes becomes "data", ": ab" and
// "c\n\n", which tests how a client reassembles its input.
ModelReply completion_stream(const std::vector<std::string>& data, StreamOptions options) {
    std::string body;
    for (const auto& d : data) body += "data: " + d + "\n\n";
    if (options.done) body += "data: [DONE]\n\n";
    ModelReply reply;
    reply.content_type = "text/event-stream";
    reply.piece_delay = options.delay;
    if (options.piece_bytes == 0) {
        for (const auto& d : data) reply.pieces.push_back("data: " + d + "\n\n");
        if (options.done) reply.pieces.push_back("data: [DONE]\n\n");
    } else {
        for (std::size_t at = 0; at < body.size(); at += options.piece_bytes)
            reply.pieces.push_back(body.substr(at, options.piece_bytes));
    }
    return reply;
}

namespace {

Json chunk_head(const char* fingerprint) {
    return Json{{"id", "chatcmpl-417"},
                {"object", "chat.completion.chunk"},
                {"created", 1765000000},
                {"model", "fake-model"},
                {"system_fingerprint", fingerprint}};
}

// Without a finish reason the key is still present, holding null.
Json choice(const std::string& text, const std::optional<std::string>& finish_reason) {
    Json delta = {{"role", "assistant"}, {"content", text}};
    return Json{{"index", 0},
                {"delta", delta},
                {"logprobs", nullptr},
                {"finish_reason", finish_reason ? Json(*finish_reason) : Json(nullptr)}};
}

}  // namespace

std::string openai_delta(const std::string& text, std::optional<std::string> finish_reason) {
    Json chunk = chunk_head("fp_44709d6fcb");
    chunk["choices"] = Json::array({choice(text, finish_reason)});
    chunk["usage"] = nullptr;
    return chunk.dump();
}

// A fragment with an id opens a tool call and also carries the type, the role and a null content.
// Later fragments leave these out and are tied to the call by `index`, each adding to the
// arguments text.
std::string openai_tool_call_delta(const ToolCallFragment& fragment, std::optional<std::string> finish_reason) {
    Json call = {{"index", fragment.index}};
    if (fragment.id) call["id"] = *fragment.id;
    if (fragment.id) call["type"] = "function";
    Json function = Json::object();
    if (fragment.name) function["name"] = *fragment.name;
    function["arguments"] = fragment.arguments;
    call["function"] = function;
    Json delta = {{"tool_calls", Json::array({call})}};
    if (fragment.id) delta["role"] = "assistant";
    if (fragment.id) delta["content"] = nullptr;
    Json chunk = chunk_head("fp_44709d6fcb");
    chunk["choices"] = Json::array({Json{{"index", 0},
                                         {"delta", delta},
                                         {"logprobs", nullptr},
                                         {"finish_reason", finish_reason ? Json(*finish_reason) : Json(nullptr)}}});
    chunk["usage"] = nullptr;
    return chunk.dump();
}

std::string openai_usage(std::uint64_t prompt_tokens, std::uint64_t completion_tokens,
                         std::optional<std::uint64_t> reasoning_tokens) {
    // Reasoning tokens are reported as a detail and not added to the total: 12 prompt and 30
    // completion tokens give 42 with or without them.
    Json usage = {{"prompt_tokens", prompt_tokens},
                  {"completion_tokens", completion_tokens},
                  {"total_tokens", prompt_tokens + completion_tokens},
                  {"prompt_tokens_details", {{"cached_tokens", 0}}}};
    if (reasoning_tokens) usage["completion_tokens_details"] = {{"reasoning_tokens", *reasoning_tokens}};
    Json chunk = chunk_head("fp_44709d6fcb");
    // The usage chunk has an empty `choices` array, so a reader cannot count on a first choice in
    // every chunk.
    chunk["choices"] = Json::array();
    chunk["usage"] = usage;
    return chunk.dump();
}

std::string ollama_delta(const std::string& text, std::optional<std::string> finish_reason) {
    Json chunk = chunk_head("fp_ollama");
    Json c = choice(text, finish_reason);
    // This variant leaves out `logprobs` and has no `usage` key, where openai_delta sends both as
    // null.
    c.erase("logprobs");
    chunk["choices"] = Json::array({c});
    return chunk.dump();
}

ModelReply ollama_show(std::optional<std::vector<std::string>> capabilities) {
    Json body = {{"license", ""},
                 {"modelfile", "FROM /models/blobs/sha256-1\n"},
                 {"parameters", "stop \"<|eot_id|>\""},
                 {"template", "{{ .Prompt }}"},
                 {"details",
                  {{"parent_model", ""},
                   {"format", "gguf"},
                   {"family", "llama"},
                   {"families", {"llama"}},
                   {"parameter_size", "3.2B"},
                   {"quantization_level", "Q4_K_M"}}},
                 {"model_info", {{"general.architecture", "llama"}}},
                 {"modified_at", "2026-11-02T10:15:00.000000000Z"}};
    // No value omits the key altogether, while an empty vector sends an empty list, so a test can
    // tell the two cases apart.
    if (capabilities) body["capabilities"] = *capabilities;
    return json_reply(200, body.dump());
}

}  // namespace kova_desktop::testing
