// Overhead of the command road for a trivial main-thread command: parse the
// payload, pass the gate, find the row, decode the arguments, run a body
// that answers at once (the store is not opened here), deliver the answer.

#include <benchmark/benchmark.h>

#include "main/command_gate.hpp"
#include "main/command_spec.hpp"
#include "main/startup.hpp"
#include "support/null_events.hpp"
#include "support/test_platform.hpp"

namespace kova_desktop {
namespace {

struct Fixture {
    runtime::Runtime runtime;
    testing::NullEvents events;
    HeadlessWindows windows;
    App app{runtime, AppPaths{"/nonexistent", "/nonexistent"}, events, windows, testing::test_platform()};
    Fixture() {
        register_early_states(app);
        register_shell_states(app);
    }
};

// A synchronous command whose argument is a record.
void BM_GateAndDispatch(benchmark::State& state) {
    Fixture fixture;
    const std::string payload = R"({"input":{"token":"learned-7"}})";
    std::size_t answered = 0;
    for (auto _ : state) {
        auto parsed = json::parse_payload(payload);
        CommandCall call{"launcher_undo_learning", std::move(parsed).value(), "launcher",
                         [&](CommandOutcome outcome) { answered += outcome.ok() ? 0 : 1; }};
        handle_command(fixture.app, std::move(call));
    }
    benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_GateAndDispatch);

void BM_EditorRefusal(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        CommandCall call{"utility_update_settings", json::Payload{Json::object(), {}}, "screenshot-1",
                         [](CommandOutcome) {}};
        handle_command(fixture.app, std::move(call));
    }
}
BENCHMARK(BM_EditorRefusal);

void BM_NameLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find_command("utility_folder_suggestions_set_enabled"));
}
BENCHMARK(BM_NameLookup);

}  // namespace
}  // namespace kova_desktop

BENCHMARK_MAIN();
