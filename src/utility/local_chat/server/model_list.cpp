/*
 * Asks a local server for its models and turns the answer into a sorted list of ids. The fetch
 * checks the port and its owner, streams the body into a string under a size cap and sorts out how
 * the stream ended; only then does the body reach the parser. The parser refuses an answer of the
 * wrong shape as a whole but merely drops single unusable entries.
 */
#include "utility/local_chat/server/model_list.hpp"

#include <algorithm>
#include <chrono>

#include "connection/reason_phrase.hpp"
#include "json/service_json.hpp"
#include "utility/local_chat/server/local_model_client.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

// The size test comes first: with a shorter text the subtraction would wrap around and compare()
// would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Models served from elsewhere through the local server do not run here.
bool cloud_only(std::string_view id) { return ends_with(id, ":cloud") || ends_with(id, "-cloud"); }

std::string no_server(std::uint16_t port) {
    return "No model server responded on port " + std::to_string(port) + ". Start your server, then refresh models.";
}

}  // namespace

Result<std::vector<std::string>> read_model_list(std::string_view body) {
    auto parsed = json::parse_service(body);
    if (!parsed) return Error("Invalid local model list");
    const auto& answer = parsed->value;
    // Looking up a key is for objects, so other JSON gets end() as a placeholder and is refused by
    // the next test.
    auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (!answer.is_object() || data == answer.end() || !data->is_array())
        return Error("This port does not expose an OpenAI-compatible model list");
    std::vector<std::string> ids;
    for (const auto& entry : *data) {
        if (!entry.is_object()) continue;
        auto id = entry.find("id");
        if (id == entry.end() || !id->is_string()) continue;
        const auto& text = id->get_ref<const std::string&>();
        // An id of exactly 256 bytes is kept; one of 257 is skipped without failing the list.
        if (text.empty() || text.size() > kMaxModelIdBytes || cloud_only(text)) continue;
        ids.push_back(text);
    }
    // unique() drops equal neighbours only, so the ids are sorted first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

Result<std::vector<std::string>> fetch_local_models(native::LoopbackListeners* listeners, std::uint16_t port,
                                                    runtime::StopSignal* stop) {
    auto client = KOVA_TRY(local_model_client(std::chrono::seconds(4)));
    if (port == 0) return Error(kPortSentence);
    KOVA_TRY(require_own_listener(listeners, port));

    std::string body;
    bool too_large = false;
    connection::StreamHandler handler;
    handler.stop = stop;
    handler.on_head = [](long status, const std::vector<connection::HttpHeader>&) {
        return status >= 200 && status <= 299;
    };
    handler.on_data = [&](std::string_view chunk) {
        // `body` never grows past the cap, so the subtraction cannot wrap. With 2097000 bytes
        // read, 152 are left: a chunk of 152 is taken, one of 153 is refused.
        if (chunk.size() > kMaxModelListBytes - body.size()) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    connection::HttpRequest request{"GET", local_address(port, "v1/models"), {}, std::nullopt};
    auto ended = client.stream(request, handler);
    if (ended.end == connection::StreamEnd::stopped) return Error("Stopped");
    if (ended.end == connection::StreamEnd::no_answer) return Error(no_server(port));
    if (ended.status < 200 || ended.status > 299)
        return Error("Model discovery on port " + std::to_string(port) + " returned " +
                     connection::status_with_reason(ended.status));
    // Tested before body_failed, so a body refused for its size gets this message even if the
    // refusal counts as a failed body.
    if (too_large) return Error("Local model list is too large");
    if (ended.end == connection::StreamEnd::body_failed) return Error(ended.failure);
    return read_model_list(body);
}

}  // namespace kova_desktop::utility::local_chat
