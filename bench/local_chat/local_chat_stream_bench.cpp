// What a local chat turn costs per delta: 10,000 deltas from the fake
// OpenAI-compatible server through utility_local_chat_stream (framing, chunk
// rules, timing, the answer kept in the stored turn, window events and the
// channel), against plain libcurl reading the same body. A third benchmark
// isolates the store's part: the write of one delta when the stored answer
// is short and when it is near its limit.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "fakes/model_servers/fake_model_server.hpp"
#include "json/strict_json.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/test_app.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

constexpr int kDeltas = 10000;

class CountingEvents final : public EventSink {
public:
    void emit_all(std::string_view, const Json&) override { ++events; }
    void emit_to(const std::vector<std::string>&, std::string_view, const Json&) override { ++events; }
    void send_channel(std::string_view, std::uint64_t, const Json&) override { ++messages; }
    std::atomic<long> events{0};
    std::atomic<long> messages{0};
};

// 10,000 deltas of `delta_bytes` each, cut in 16 KiB pieces as a server writes them.
testing::ModelReply stream_of(std::size_t delta_bytes) {
    std::vector<std::string> data;
    data.reserve(kDeltas + 1);
    const std::string text(delta_bytes - 1, 'x');
    for (int i = 0; i < kDeltas; ++i) data.push_back(testing::openai_delta(text + " ", i + 1 == kDeltas ? std::optional<std::string>("stop") : std::nullopt));
    data.push_back(testing::openai_usage(20, kDeltas));
    return testing::completion_stream(data, {.piece_bytes = 16384});
}

struct Server {
    testing::FakeModelServer fake;
    std::size_t delta_bytes = 0;
    void serve(std::size_t bytes) {
        if (bytes == delta_bytes) return;
        fake.on("GET", "/v1/models", testing::model_list({"bench-model"}));
        fake.on("POST", "/v1/chat/completions", stream_of(bytes));
        delta_bytes = bytes;
    }
};

Server& server() {
    static Server s;
    return s;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

void per_delta(benchmark::State& state) {
    // Seconds per delta (shown with an SI prefix: 250u is 250 µs).
    state.counters["per_delta"] = benchmark::Counter(static_cast<double>(kDeltas),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PlainLibcurl(benchmark::State& state) {
    auto& s = server();
    s.serve(static_cast<std::size_t>(state.range(0)));
    const std::string url = "http://127.0.0.1:" + std::to_string(s.fake.port()) + "/v1/chat/completions";
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        std::size_t total = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(total);
    }
    per_delta(state);
}

void ThroughLocalTurn(benchmark::State& state) {
    auto& s = server();
    s.serve(static_cast<std::size_t>(state.range(0)));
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
    int n = 0;
    for (auto _ : state) {
        std::string payload = R"({"input":{"requestId":"local_bench)" + std::to_string(++n) +
                              R"(","prompt":"p","model":"bench-model","port":)" + std::to_string(s.fake.port()) +
                              R"(},"onEvent":"__CHANNEL__:1"})";
        CommandCall call{"utility_local_chat_stream", CommandPayload(json::parse_payload(payload).value()), "launcher", {}};
        CommandOutcome answer = call_and_wait(app, std::move(call));
        if (!answer.ok()) {
            state.SkipWithError("the turn failed");
            break;
        }
    }
    per_delta(state);
    runtime.blocking().wait_idle();
}

// What one delta costs the store when the running answer already holds
// range(0) bytes: the write that keeps the stored answer in step.
void StoreOneDelta(benchmark::State& state) {
    testing::TestApp t;
    if (!t.setup_status()) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto db = t.app().state<utility::UtilityState>()->store.lock();
    utility::store::Connection& connection = **db;
    if (!utility::local_chat::insert_local_turn(connection, std::nullopt, "local_store", "p", "m")) {
        state.SkipWithError("insert failed");
        return;
    }
    const std::string delta(26, 'a');
    for (std::int64_t held = 0; held < state.range(0); held += 26)
        if (!utility::local_chat::append_local_answer(connection, "local_store", delta)) break;
    for (auto _ : state) {
        if (!utility::local_chat::append_local_answer(connection, "local_store", delta)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// For comparison, the write that keeps the stored answer in step by saving
// the whole answer of range(0) bytes again.
void StoreWholeAnswer(benchmark::State& state) {
    testing::TestApp t;
    if (!t.setup_status()) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto db = t.app().state<utility::UtilityState>()->store.lock();
    utility::store::Connection& connection = **db;
    if (!utility::local_chat::insert_local_turn(connection, std::nullopt, "local_store", "p", "m")) {
        state.SkipWithError("insert failed");
        return;
    }
    const std::string answer(static_cast<std::size_t>(state.range(0)), 'a');
    auto save = connection.prepare(
        "UPDATE local_chat_turns SET answer=?2,status='running',updated_at=?3 WHERE request_id=?1 AND status='running'");
    if (!save) {
        state.SkipWithError("prepare failed");
        return;
    }
    for (auto _ : state) {
        save->reset();
        save->bind(1, "local_store").bind(2, answer).bind(3, std::int64_t{1});
        if (!save->run()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// Delta sizes: 4 bytes (a 40 KB answer) and 26 bytes (a 260 KB answer, near the limit).
BENCHMARK(PlainLibcurl)->Arg(4)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughLocalTurn)->Arg(4)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreOneDelta)->Arg(1024)->Arg(65536)->Arg(260000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreWholeAnswer)->Arg(1024)->Arg(65536)->Arg(260000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova_desktop

BENCHMARK_MAIN();
