// Search latency of clipboard history with 100,000 text entries: the whole
// utility_clipboard_list command road (gate, blocking pool, store lock,
// query, row mapping, JSON text) against the raw FTS5 query alone.
// Each benchmark reports its p95 per call as the counter p95_ms;
// BM_SearchAgainstRawQuery times the answer and the raw query alternately in
// one run and reports their medians and ratios.
// Run: build/test/bench/clipboard_search_bench (filling takes about a minute).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_platform.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/clock.hpp"
#include "utility/store/schema.hpp"
#include "utility/store/sqlite.hpp"
#include "utility/utility_state.hpp"
#include "support/null_events.hpp"

namespace kova_desktop {
namespace {

namespace fs = std::filesystem;
using utility::store::Connection;

// Several benchmarks measure the same search at different depths, from the bare index query up to
// the full command, over one generated database. The first benchmark to ask for the shared store
// fills it and starts a headless app on it; the later ones reuse both. Texts, queries and row
// order come from fixed seeds and fixed rules, so runs are comparable. Most benchmarks collect
// their own samples in milliseconds next to the library's timing, because percentiles and medians
// need the single values. The store lock is taken anew in each iteration and must be free again
// before a command is sent, since the command takes it on another thread.
constexpr int kEntries = 100'000;

// A Zipf-distributed vocabulary: frequent English words first, then made-up
// words (a fifth of them ending in "ing"), so that short queries match many
// entries and long ones few, as in a real history.
std::vector<std::string> make_vocabulary() {
    // Position decides frequency: the word at index r is later drawn with weight 1/(r+1), so
    // moving a word changes how many entries a query matches.
    std::vector<std::string> words = {
        "the", "of", "and", "to", "in", "is", "for", "that", "with", "on", "this", "be", "are", "from", "at",
        "as", "your", "all", "have", "new", "more", "we", "will", "can", "about", "if", "my", "has", "but",
        "our", "one", "do", "no", "time", "they", "up", "may", "what", "which", "their", "out", "use", "any",
        "there", "see", "only", "so", "when", "here", "who", "also", "now", "help", "get", "view", "first",
        "https://example.com/docs", "const", "return", "null", "error", "meeting", "notes", "project",
        "thanks", "please", "tomorrow", "update", "release", "invoice", "customer", "design", "review"};
    const char* syllables[] = {"ka", "lo", "mi", "ter", "an", "sch", "ed", "pro", "qu", "ar", "ly", "re", "vin",
                               "tor", "ple", "ment", "st", "ou", "ea", "nd", "ba", "zu", "fe", "gor", "wi"};
    // The fixed seed gives the same words in every run with the same standard library.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> syllable(0, std::size(syllables) - 1), count(2, 4), suffix(0, 4);
    while (words.size() < 20000) {
        std::string w;
        for (int n = count(rng); n > 0; --n) w += syllables[syllable(rng)];
        if (suffix(rng) == 0) w += "ing";
        words.push_back(w);
        // The size grows by one per push, so each of these three tests is true exactly once.
        // "schedule" lands at index 300 and gets weight 1/301, "quarterly" at index 2000 gets
        // 1/2001; this sets how rare the longer queries are.
        if (words.size() == 300) words.push_back("schedule");
        if (words.size() == 2000) words.push_back("quarterly");
        if (words.size() == 2100) words.push_back("report");
    }
    return words;
}

std::string make_text(std::mt19937_64& rng, const std::vector<std::string>& words,
                      const std::vector<double>& cumulative) {
    std::uniform_int_distribution<int> bucket(0, 99);
    int b = bucket(rng);
    // Lengths are skewed towards short entries: 60% aim at 8 to 80 bytes, 30% at 80 to 600, 9% at
    // 600 to 4000 and 1% at 4000 to 20000. A bucket of 95, for example, falls in the third range.
    std::size_t target = b < 60   ? std::uniform_int_distribution<std::size_t>(8, 80)(rng)
                         : b < 90 ? std::uniform_int_distribution<std::size_t>(80, 600)(rng)
                         : b < 99 ? std::uniform_int_distribution<std::size_t>(600, 4000)(rng)
                                  : std::uniform_int_distribution<std::size_t>(4000, 20000)(rng);
    std::uniform_real_distribution<double> pick(0, cumulative.back());
    std::string text;
    // The length is tested before a whole word is added, so a text reaches its target and may pass
    // it by part of the last word.
    while (text.size() < target) {
        if (!text.empty()) text += ' ';
        // Finds the first running total that is not below the draw. With totals 1, 1.5, 1.83 and
        // so on, a draw of 0.7 gives index 0 and a draw of 1.2 gives index 1. Draws do not exceed
        // the last total, so the index stays in range.
        auto at = std::lower_bound(cumulative.begin(), cumulative.end(), pick(rng)) - cumulative.begin();
        text += words[static_cast<std::size_t>(at)];
    }
    return text;
}

// The app is built on the runtime, events and windows declared above it, so it is declared last
// and has to go first.
struct Store {
    fs::path root;
    runtime::Runtime runtime;
    testing::NullEvents events;
    HeadlessWindows windows;
    std::unique_ptr<App> app;

    Store() {
        // mkdtemp replaces the six X in place, so it needs a writable string of our own.
        std::string pattern = (fs::temp_directory_path() / "kova-clipboard-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        // The database is filled through a connection local to fill(), before the app is set up on
        // the same folder.
        fill();
        app = std::make_unique<App>(runtime, AppPaths{root / "data", root / "config"}, events, windows,
                                    testing::test_platform());
        register_early_states(*app);
        register_shell_states(*app);
        if (!setup_headless(*app)) std::abort();
    }
    ~Store() {
        // The app has to let go of its files before the folder is removed; left to the member's
        // own destruction, it would outlive this body.
        app.reset();
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void fill() {
        fs::create_directories(root / "data" / "utilities" / "clipboard");
        auto db = Connection::open(root / "data" / "utilities" / "utilities.sqlite");
        if (!db || !utility::store::migrate_store(*db)) std::abort();
        // One transaction spans all the inserts; a commit for each of the 100,000 rows would make
        // filling far slower.
        auto tx = utility::store::Transaction::begin(*db, utility::store::Transaction::Mode::immediate);
        // ?4 is used twice, so an entry's creation and last-copy times are equal.
        auto insert = db->prepare(
            "INSERT INTO clipboard(id,kind,text,byte_size,source,created_at,last_copied_at,pinned) "
            "VALUES(?1,'text',?2,?3,'Editor',?4,?4,?5)");
        std::mt19937_64 rng(20261217);
        const auto words = make_vocabulary();
        std::vector<double> cumulative;
        double sum = 0;
        // Running totals of 1/rank: 1, 1.5, 1.83 and so on. The last one is the upper bound for
        // the draws in make_text.
        for (std::size_t r = 0; r < words.size(); ++r) cumulative.push_back(sum += 1.0 / static_cast<double>(r + 1));
        const std::int64_t now = utility::now_ms();
        for (int i = 0; i < kEntries; ++i) {
            std::string text = make_text(rng, words, cumulative);
            // SQLite does not accept new bindings on a statement that has been stepped until it is
            // reset.
            insert->reset();
            insert->bind(1, "text_" + std::to_string(i)).bind(2, text);
            // Entries lie one second apart, the first 100,000 seconds before now and the last one
            // second before, so sorting by last_copied_at meets no ties.
            insert->bind(3, static_cast<std::int64_t>(text.size())).bind(4, static_cast<std::int64_t>(now - (kEntries - i) * std::int64_t{1000}));
            // Pins every 997th entry, 0 to 99,700, which makes 101 pinned rows spread over the
            // whole age range.
            insert->bind(5, i % 997 == 0 ? 1 : 0);
            if (!insert->run()) std::abort();
        }
        if (!tx->commit()) std::abort();
    }

    static Store& get() {
        // Built on first use. The benchmarks call this before their timing loops, so filling is
        // not part of any sample.
        static Store store;
        return store;
    }
};

double p95(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // The index is rounded down: 100 samples give 0.95 * 99 = 94.05, so index 94, the 95th
    // smallest. The caller's vector stays sorted afterwards.
    return samples[static_cast<std::size_t>(0.95 * (samples.size() - 1))];
}

const char* query_for(std::int64_t length) {
    // The benchmark argument is the query's length in characters; 12 takes the default branch. A
    // trigram index cannot match fewer than three characters, so "ing" is the shortest useful
    // query.
    switch (length) {
        case 3: return "ing";
        case 5: return "sched";
        default: return "quarterly re";  // "quarterly report" and "quarterly re…"
    }
}

// The whole command, as the shell calls it: answered on the blocking pool,
// turned into the text the page receives.
void BM_ClipboardListCommand(benchmark::State& state) {
    Store& store = Store::get();
    // The query is pasted in without JSON escaping, which works because the fixed queries hold no
    // quotes or backslashes.
    const std::string payload = std::string(R"({"input":{"query":")") + query_for(state.range(0)) +
                                R"(","kind":"all","limit":100}})";
    std::vector<double> samples;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto parsed = json::parse_payload(payload);
        CommandOutcome outcome =
            call_and_wait(*store.app, CommandCall{"utility_clipboard_list", std::move(parsed).value(), "launcher", {}});
        // The text is produced before the clock is read, so encoding counts. A failed call leaves
        // 0, and answer_bytes shows the last iteration only.
        bytes = outcome.ok() ? outcome.json_text().size() : 0;
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = p95(samples);
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ClipboardListCommand)->Arg(3)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// The road alone: a task command with a tiny store query (five rows).
void BM_CommandRoadOnly(benchmark::State& state) {
    Store& store = Store::get();
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CommandOutcome outcome = call_and_wait(
            *store.app, CommandCall{"utility_clipboard_widget_items", json::Payload{Json::object(), {}}, "launcher", {}});
        // Asks for the text inside the timed part, as the list command does, so the two figures
        // can be compared.
        benchmark::DoNotOptimize(outcome.ok() ? outcome.json_text() : std::string());
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = p95(samples);
}
BENCHMARK(BM_CommandRoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store function alone, without the command road and JSON.
void BM_ListFunction(benchmark::State& state) {
    Store& store = Store::get();
    auto* utility_state = store.app->state<utility::UtilityState>();
    std::vector<double> samples;
    for (auto _ : state) {
        // The clock starts before the lock is taken, so any wait for the store is part of the
        // sample.
        auto start = std::chrono::steady_clock::now();
        auto db = utility_state->store.lock();
        auto entries = utility::list_clipboard_entries(**db, query_for(state.range(0)), "all", 100);
        benchmark::DoNotOptimize(entries);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = p95(samples);
}
BENCHMARK(BM_ListFunction)->Arg(3)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raw FTS5 query alone: every matching rowid from the trigram index.
void BM_RawFts5Query(benchmark::State& state) {
    Store& store = Store::get();
    // The quotes make an FTS5 phrase, so "quarterly re" is matched as one string with its space.
    // Unquoted, it would be two terms, and "re" is too short for a trigram.
    std::string phrase = std::string("\"") + query_for(state.range(0)) + "\"";
    auto* utility_state = store.app->state<utility::UtilityState>();
    std::vector<double> samples;
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto db = utility_state->store.lock();
        // Preparing the statement is timed in each iteration as well.
        auto st = (*db)->prepare("SELECT rowid FROM clipboard_search WHERE clipboard_search MATCH ?1");
        st->bind(1, phrase);
        // Cleared for each run, so that matches is the count of one query and not a sum over
        // iterations.
        rows = 0;
        while (*st->step()) ++rows;
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = p95(samples);
    state.counters["matches"] = static_cast<double>(rows);
}
BENCHMARK(BM_RawFts5Query)->Arg(3)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: the plain join-and-sort statement, which reads every
// match's row (and its overflow pages) to order them.
void BM_PlainJoinAndSort(benchmark::State& state) {
    Store& store = Store::get();
    std::string phrase = std::string("\"") + query_for(state.range(0)) + "\"";
    auto* utility_state = store.app->state<utility::UtilityState>();
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto db = utility_state->store.lock();
        // The cast to BLOB makes substr count bytes instead of characters. LIMIT cuts the result
        // only after ordering, so it does not spare the sort from looking at every match.
        auto st = (*db)->prepare(
            "SELECT id,kind,substr(CAST(clipboard.text AS BLOB),1,8193) AS preview,image_path,width,height,"
            "byte_size,source,created_at,last_copied_at,copy_count,pinned FROM clipboard JOIN clipboard_search ON "
            "clipboard.rowid=clipboard_search.rowid WHERE clipboard_search MATCH ?1 "
            "ORDER BY pinned DESC,last_copied_at DESC LIMIT 100");
        st->bind(1, phrase);
        while (*st->step()) {
        }
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = p95(samples);
}
BENCHMARK(BM_PlainJoinAndSort)->Arg(3)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes a copy, so the caller's samples keep their order. An even count averages the middle two:
// 1, 2, 4, 9 gives 3. No samples give 0, which the ratios below check for.
double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Milliseconds that `work` takes on this thread.
template <class Work>
double timed(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    // Any result is dropped here, so the work itself must keep its output from being optimized
    // away.
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The answer against the raw query, in one run: each iteration times the raw
// FTS5 query, the store's ordering walk with the answer's encoding (on this
// thread), and the whole command, in an order that rotates, so that all
// three see the same load. The counters are the medians and their ratios to
// the raw query.
void BM_SearchAgainstRawQuery(benchmark::State& state) {
    Store& store = Store::get();
    const char* query = query_for(state.range(0));
    const std::string phrase = std::string("\"") + query + "\"";
    const std::string payload = std::string(R"({"input":{"query":")") + query + R"(","kind":"all","limit":100}})";
    auto* utility_state = store.app->state<utility::UtilityState>();
    // Each of the three lambdas gives up its lock on return. A guard kept in the enclosing
    // function would block the command, which needs the store on a pool thread.
    auto raw = [&] {
        auto db = utility_state->store.lock();
        auto st = (*db)->prepare("SELECT rowid FROM clipboard_search WHERE clipboard_search MATCH ?1");
        st->bind(1, phrase);
        std::int64_t rows = 0;
        while (*st->step()) ++rows;
        benchmark::DoNotOptimize(rows);
    };
    auto answer = [&] {
        std::string text;
        {
            auto db = utility_state->store.lock();
            auto entries = utility::list_clipboard_entries(**db, query, "all", 100);
            // Encoding happens while the lock is held, so it counts as part of the answer.
            text = utility::clipboard_entries_json_text(*entries);
        }
        benchmark::DoNotOptimize(text);
    };
    auto command = [&] {
        // The payload is parsed inside the lambda, so parsing belongs to the command's time.
        CommandOutcome outcome = call_and_wait(
            *store.app, CommandCall{"utility_clipboard_list", json::parse_payload(payload).value(), "launcher", {}});
        benchmark::DoNotOptimize(outcome.ok() ? outcome.json_text() : std::string());
    };
    std::vector<double> raw_ms, answer_ms, command_ms;
    int turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            // Turn 0 runs 0, 1, 2, turn 1 runs 1, 2, 0 and turn 2 runs 2, 0, 1, so over three
            // iterations each one goes first, second and last once.
            switch ((turn + step) % 3) {
                case 0: raw_ms.push_back(timed(raw)); break;
                case 1: answer_ms.push_back(timed(answer)); break;
                default: command_ms.push_back(timed(command)); break;
            }
        }
        ++turn;
    }
    const double raw_median = median(raw_ms);
    state.counters["raw_ms"] = raw_median;
    state.counters["answer_ms"] = median(answer_ms);
    state.counters["command_ms"] = median(command_ms);
    // A raw median of 0, as with no samples, gives a ratio of 0 instead of a division by zero.
    state.counters["answer_ratio"] = raw_median > 0 ? median(answer_ms) / raw_median : 0;
    state.counters["command_ratio"] = raw_median > 0 ? median(command_ms) / raw_median : 0;
    state.counters["command_p95_ms"] = p95(command_ms);
}
// An iteration runs all three measurements, so the library's own time column is their sum; the
// counters hold the separate figures. The longer minimum time collects more samples for the
// medians.
BENCHMARK(BM_SearchAgainstRawQuery)->Arg(3)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace kova_desktop

BENCHMARK_MAIN();
