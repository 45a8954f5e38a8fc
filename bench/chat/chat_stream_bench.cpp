// What relaying a reply costs per event: 10,000 small deltas from the fake
// workspace service, read once with plain libcurl and once through
// utility_chat_stream (framing, event rules, timing, window events and the
// channel). The difference divided by the event count is the per-event
// overhead of the chat road.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "json/strict_json.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/test_app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

// Both benchmarks fetch the same canned event stream from one fake service, a function-local
// static that the first caller builds. The plain one only adds up bytes; the other sets up a
// headless app with the launcher enabled and a session cookie, then sends one command per
// iteration and waits for its answer. Both publish per_event_ns by the same formula, so the two
// figures can be subtracted. The service exports its environment when built, so it has to come
// before the app.
constexpr int kEvents = 10000;

// Payloads are dropped and only counted, which keeps the sink's own cost small; the counters are
// atomic so that emits may come from several threads.
class CountingEvents final : public EventSink {
public:
    void emit_all(std::string_view, const Json&) override { ++events; }
    void emit_to(const std::vector<std::string>&, std::string_view, const Json&) override { ++events; }
    void send_channel(std::string_view, std::uint64_t, const Json&) override { ++messages; }
    std::atomic<long> events{0};
    std::atomic<long> messages{0};
};

std::string stream_body() {
    std::string body = "data: {\"type\":\"start\",\"conversationId\":\"bench\"}\n\n";
    for (int i = 0; i < kEvents; ++i) body += "data: {\"type\":\"delta\",\"text\":\"tok \"}\n\n";
    // The token count is a literal, so it has to be changed together with kEvents.
    body += "data: {\"type\":\"done\",\"outputTokens\":10000}\n\n";
    return body;
}

// The body cut in 16 KiB pieces, as a server writes it.
std::vector<std::string> pieces(const std::string& body) {
    std::vector<std::string> out;
    // Cuts ignore record borders: after the 49-byte start record and 429 whole deltas of 38 bytes,
    // the first cut falls 33 bytes into the next delta. substr shortens the last piece.
    for (std::size_t i = 0; i < body.size(); i += 16384) out.push_back(body.substr(i, 16384));
    return out;
}

struct Service {
    testing::FakeWorkspaceService fake;
    Service() {
        fake.on("POST", "/api/desktop-ai/stream", testing::FakeReply::events(pieces(stream_body())));
        fake.export_environment();
    }
};

Service& service() {
    static Service s;
    return s;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    // libcurl aborts the transfer unless the callback returns the full number of bytes it was
    // given.
    return size * count;
}

void PlainLibcurl(benchmark::State& state) {
    auto& s = service();
    const std::string url = s.fake.origin() + "/api/desktop-ai/stream";
    const std::string ca = s.fake.ca_file().string();
    for (auto _ : state) {
        // A new handle per iteration means that connection set-up is timed too.
        CURL* curl = curl_easy_init();
        std::size_t total = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(total);
    }
    // Inverted rate, that is time per event: a 20 ms iteration gives 0.02 s / 10,000 = 2 µs.
    state.counters["per_event_ns"] =
        benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ThroughChatStream(benchmark::State& state) {
    service();
    testing::TempDir data;
    runtime::Runtime runtime;
    CountingEvents events;
    HeadlessWindows windows;
    App app(runtime, AppPaths{data.path() / "data", data.path() / "config"}, events, windows, testing::test_platform());
    register_early_states(app);
    register_shell_states(app);
    if (!setup_headless(app)) {
        state.SkipWithError("set-up failed");
        return;
    }
    app.state<utility::UtilityState>()->launcher_enabled = true;
    {
        // The inner scope releases the guard before the first command runs.
        auto cookie = app.state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=bench";
    }
    int n = 0;
    for (auto _ : state) {
        // The growing number keeps request ids distinct within a run: bench-1, bench-2 and so on.
        std::string payload = R"({"input":{"requestId":"bench-)" + std::to_string(++n) +
                              R"(","accountId":"a","prompt":"p"},"onEvent":"__CHANNEL__:1"})";
        CommandCall call{"utility_chat_stream", CommandPayload(json::parse_payload(payload).value()), "launcher", {}};
        CommandOutcome answer = call_and_wait(app, std::move(call));
        if (!answer.ok()) {
            state.SkipWithError("the stream failed");
            break;
        }
    }
    state.counters["per_event_ns"] =
        benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Pool work must end before the locals it may still use are destroyed.
    runtime.blocking().wait_idle();
}

BENCHMARK(PlainLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughChatStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kova_desktop

BENCHMARK_MAIN();
