/*
 * Turns the pieces of a streamed body into lines, then JSON chunks, and finally a PassEnd. feed
 * joins pieces into lines, handle_line picks out the data and the closing [DONE], and handle_chunk
 * applies usage, text, tool calls and finish reason. Text leaves through the deltas at once, but
 * tool calls are only collected; finish decides whether they are complete enough to hand on.
 * Nothing is reset between passes, so a reader serves one pass.
 */
#include "utility/local_chat/reply/local_stream_reader.hpp"

#include "json/service_json.hpp"
#include "utility/chat/sse_framer.hpp"
#include "utility/response_metrics/usage.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

using response_metrics::non_negative_integer;

bool all_white_space(std::string_view s) { return text::trim_white_space(s).empty(); }

}  // namespace

// With 120 completion and 45 reasoning tokens the result is 75. Without a reasoning count it stays
// 120, and with 130 reasoning tokens, more than the total, there is no result.
std::optional<std::uint64_t> local_output_tokens(const Json& usage) {
    if (!usage.is_object()) return std::nullopt;
    auto completion = usage.find("completion_tokens");
    if (completion == usage.end()) return std::nullopt;
    auto total = non_negative_integer(*completion);
    if (!total) return std::nullopt;
    auto details = usage.find("completion_tokens_details");
    if (details == usage.end() || !details->is_object()) return total;
    auto reasoning = details->find("reasoning_tokens");
    if (reasoning == details->end() || reasoning->is_null()) return total;
    auto count = non_negative_integer(*reasoning);
    if (!count || *count > *total) return std::nullopt;
    return *total - *count;
}

void record_local_usage(response_metrics::ResponseTimer& timer, const Json& usage,
                        std::optional<std::uint64_t> output_tokens) {
    response_metrics::Usage read;
    if (usage.is_object()) {
        auto count = [&](const Json& object, const char* key) -> std::optional<std::uint64_t> {
            if (!object.is_object()) return std::nullopt;
            auto it = object.find(key);
            return it == object.end() ? std::nullopt : non_negative_integer(*it);
        };
        read.input_tokens = count(usage, "prompt_tokens");
        if (auto d = usage.find("completion_tokens_details"); d != usage.end())
            read.reasoning_tokens = count(*d, "reasoning_tokens");
        if (auto d = usage.find("prompt_tokens_details"); d != usage.end()) read.cached_tokens = count(*d, "cached_tokens");
    }
    // The caller passes the count already reduced by reasoning tokens, so the timer and the end of
    // the pass report the same number.
    read.output_tokens = output_tokens;
    read.search_calls = 0;  // a local server performs no searches
    timer.set_usage(read);
}

Status LocalStreamReader::feed(std::string_view chunk, response_metrics::Clock::time_point arrival) {
    while (!chunk.empty() && !done_) {
        std::size_t end = chunk.find('\n');
        std::string_view piece = chunk.substr(0, end == std::string_view::npos ? chunk.size() : end + 1);
        chunk.remove_prefix(piece.size());
        // The limit includes the line feed and is tested before appending, so a line that never
        // ends cannot grow without bound.
        if (line_.size() + piece.size() > kMaxLocalLineBytes) return Error("Local model event exceeds limit");
        line_.append(piece);
        // No line feed yet: the start of the line waits for the next piece. After "a\nb", line a
        // has been handled and b is held.
        if (line_.back() != '\n') break;
        std::string line = std::move(line_);
        line_.clear();
        KOVA_TRY(handle_line(line, arrival));
    }
    return {};
}

Status LocalStreamReader::handle_line(std::string_view line, response_metrics::Clock::time_point arrival) {
    // Checked on the whole line, because a piece of the body may end in the middle of a multi-byte
    // character.
    if (!chat::valid_utf8(line)) return Error("Invalid local model response");
    line = text::trim_white_space(line);
    // Blank lines and other event stream fields are skipped without an error.
    if (line.size() < 5 || line.substr(0, 5) != "data:") return {};
    std::string_view data = text::trim_white_space(line.substr(5));
    if (data.empty()) return {};
    if (data == "[DONE]") {
        done_ = true;
        return {};
    }
    auto parsed = json::parse_service(data);
    if (!parsed) return Error("Invalid local model stream");
    return handle_chunk(parsed->value, arrival);
}

Status LocalStreamReader::handle_chunk(const Json& chunk, response_metrics::Clock::time_point arrival) {
    if (chunk.is_object() && chunk.contains("error")) return Error("Local model reported an error");
    auto choices = chunk.is_object() ? chunk.find("choices") : chunk.end();
    if (!chunk.is_object() || choices == chunk.end() || !choices->is_array()) return Error("Invalid local model choices");

    const Json* content = nullptr;
    const Json* delta = nullptr;
    if (!choices->empty() && choices->front().is_object()) {
        auto d = choices->front().find("delta");
        if (d != choices->front().end() && d->is_object()) {
            delta = &*d;
            auto c = d->find("content");
            if (c != d->end() && c->is_string() && !c->get_ref<const std::string&>().empty()) content = &*c;
        }
    }
    auto usage = chunk.find("usage");
    if (usage != chunk.end() && !usage->is_null()) {
        output_tokens_ = local_output_tokens(*usage);
        record_local_usage(timer_, *usage, output_tokens_);
    } else if (content) {
        // Text that arrives without usage makes an earlier count out of date, so the count is
        // cleared until the server reports a new one.
        output_tokens_.reset();
        record_local_usage(timer_, Json(nullptr), std::nullopt);
    }

    // A chunk that only reports usage has no choices, and its usage has been recorded above.
    if (choices->empty()) return {};
    // Once a finish reason is known, any further choice is an error, even a single one.
    if (choices->size() > 1 || finish_reason_) return Error("Unexpected additional local model choice");
    const Json& choice = choices->front();
    if (choice.is_object()) {
        auto index = choice.find("index");
        if (index != choice.end()) {
            auto n = non_negative_integer(*index);
            // Only a readable index other than zero is refused; a missing one is accepted.
            if (n && *n != 0) return Error("Unexpected additional local model choice");
        }
    }

    if (content) {
        const std::string& text = content->get_ref<const std::string&>();
        // Limits the text of this pass; the receiver of the deltas may apply a limit of its own
        // across passes.
        if (text.size() > kMaxLocalAnswerBytes - std::min(kMaxLocalAnswerBytes, text_.size()))
            return Error("Local answer exceeds limit");
        // White space is delivered like other text but does not count as a token for the timing.
        if (!all_white_space(text)) timer_.note_token(arrival);
        KOVA_TRY(deltas_.deliver(text));
        text_.append(text);
    }

    if (delta) {
        auto calls = delta->find("tool_calls");
        // Null or an empty array means no calls, so servers that send the member every time still
        // work without windows.
        if (calls != delta->end() && !calls->is_null() && !(calls->is_array() && calls->empty())) {
            if (!call_budget_) return Error("Local model requested desktop tools without attached windows");
            KOVA_TRY(collect_tool_call_deltas(calls_, *calls, *call_budget_));
        }
    }

    if (choice.is_object()) {
        auto reason = choice.find("finish_reason");
        // Set last, so one chunk may carry both its final text or calls and the finish reason.
        if (reason != choice.end() && reason->is_string()) finish_reason_ = reason->get<std::string>();
    }
    return {};
}

Result<PassEnd> LocalStreamReader::finish() const {
    PassEnd end;
    end.output_tokens = output_tokens_;
    end.text = text_;
    if (!calls_.empty()) {
        // Calls are handed on only when the server itself ended the pass with "tool_calls"; [DONE]
        // alone is not enough, as the arguments might be cut short.
        if (finish_reason_ != "tool_calls") return Error("Incomplete desktop tool call; no action taken");
        end.calls = calls_;
        return end;
    }
    if (all_white_space(text_)) return Error("Local response ended before completion");
    // The server announced calls but sent none, so any text before them is not a finished answer.
    if (finish_reason_ == "tool_calls") return Error("Local response ended before completion");
    if (finish_reason_ == "length") {
        end.outcome = "truncated";
    } else if (finish_reason_ == "stop" || done_) {
        // [DONE] completes a pass with a missing or unfamiliar finish reason, but "length" was
        // tested first and stays truncated.
        end.outcome = "complete";
    } else {
        return Error("Local response ended before completion");
    }
    return end;
}

}  // namespace kova_desktop::utility::local_chat
