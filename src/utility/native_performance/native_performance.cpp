/*
 * Takes launcher timing samples from a command, queues them in memory and posts them to the
 * workspace service in batches. The command handler gives the sample its object form through
 * normalize_sample, then accept_sample checks it and queues it with its session. The first sample
 * queued while no task runs schedules one; report_round then takes a batch, posts it and schedules
 * the next round until the queue is empty. Queue and running flag share one lock, which is not
 * held during the request.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "connection/session_memory.hpp"
#include "connection/workspace_request.hpp"
#include "core/build_settings.hpp"
#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/native_performance/state.hpp"

namespace kova_desktop::utility::native_performance {
namespace {

constexpr std::uint64_t kElapsedLimit = 60000;
constexpr std::chrono::seconds kReportLimit{5};

// This build runs on Linux; the service reads the platform as reported.
constexpr const char* kPlatform = "linux";

// Reads a text made only of digits. Ten characters at most keep the sum well inside 64 bits, so
// the range test afterwards is reliable: 4294967295 passes, 4294967296 gives nothing.
std::optional<std::uint32_t> trailing_number(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The order matters: a record sent as a list is matched to these names by position, so they must
// follow the order in sample_shape.
const std::vector<std::string> kSampleKeys = {"flow",     "warm",   "outcome", "elapsed_ms", "usable_ms",
                                              "shell_ms", "states", "shifts",  "requests"};
const std::vector<std::string> kTransitionKeys = {"state", "t_ms"};
const std::vector<std::string> kShiftKeys = {"t_ms", "distance"};
const std::vector<std::string> kRequestKeys = {"operation", "start_ms", "end_ms", "blocking", "repeat"};

std::string expected_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", `" : "`") + keys[i] + "`";
    return out;
}

// Records may come as objects or as lists of their members in order; this
// gives the object form and refuses members the record does not have.
Result<nlohmann::json> as_record(const nlohmann::json& value, const std::vector<std::string>& keys) {
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::object();
        // A null entry is left out, as if the member were absent. With kTransitionKeys, ["ready",
        // 12] becomes an object with state ready and t_ms 12.
        for (std::size_t i = 0; i < value.size() && i < keys.size(); ++i)
            if (!value[i].is_null()) out[keys[i]] = value[i];
        return out;
    }
    for (const auto& [key, member] : value.items()) {
        bool known = false;
        for (const auto& k : keys) known = known || k == key;
        if (!known) return Error("unknown field `" + key + "`, expected one of " + expected_keys(keys));
    }
    return value;
}

}  // namespace

Result<nlohmann::json> normalize_sample(const nlohmann::json& value) {
    auto sample = as_record(value, kSampleKeys);
    if (!sample) return sample;
    // Rewrites the entries of one list in place. A list that is missing or is not an array is
    // passed over here; within_limits later drops such a sample.
    auto each = [&](const char* list, const std::vector<std::string>& keys) -> Status {
        auto it = sample->find(list);
        if (it == sample->end() || !it->is_array()) return {};
        for (auto& entry : *it) {
            entry = KOVA_TRY(as_record(entry, keys));
        }
        return {};
    };
    KOVA_TRY(each("states", kTransitionKeys));
    KOVA_TRY(each("shifts", kShiftKeys));
    KOVA_TRY(each("requests", kRequestKeys));
    return sample;
}

namespace {

// Needs elapsed_ms as an integer from 0 to 60000 and all three lists present, each with at most 24
// entries.
bool within_limits(const nlohmann::json& sample) {
    auto elapsed = sample.find("elapsed_ms");
    if (elapsed == sample.end() || !elapsed->is_number_integer() || elapsed->get<std::int64_t>() < 0 ||
        elapsed->get<std::int64_t>() > static_cast<std::int64_t>(kElapsedLimit))
        return false;
    for (const char* key : {"states", "shifts", "requests"}) {
        auto list = sample.find(key);
        if (list == sample.end() || !list->is_array() || list->size() > kQueueLimit) return false;
    }
    return true;
}

void schedule_report(App& app, State& state, std::string build);

// One round of the report task: keep the current session's samples, send up
// to 8, then wait again; end when nothing is left.
void report_round(App& app, State& state, const std::string& build) {
    auto current = connection::require_session(app);
    std::vector<nlohmann::json> batch;
    std::optional<connection::WorkspaceSession> session;
    {
        auto waiting = state.waiting().lock();
        if (!waiting) return;  // poisoned: the task ends
        auto& queue = (*waiting)->queue;
        std::deque<std::pair<connection::WorkspaceSession, nlohmann::json>> kept;
        // Samples from another session, or all of them when there is no session now, are dropped
        // here and not kept for later.
        for (auto& entry : queue)
            if (current && entry.first.cookie == current->cookie) kept.push_back(std::move(entry));
        queue.swap(kept);
        // The flag is cleared under the same lock that accept_sample uses, so a sample arriving
        // next sees it cleared and starts a new task instead of waiting for one that has ended.
        if (queue.empty()) {
            (*waiting)->running = false;
            return;
        }
        while (!queue.empty() && batch.size() < kBatchLimit) {
            batch.push_back(report_sample(queue.front().second, build));
            queue.pop_front();
        }
        // Reached only if the filter kept a sample, which needs a current session, so current
        // holds a value.
        session = *current;
    }
    // The batch has left the queue and the lock is released, so new samples can be queued while
    // the request runs.
    nlohmann::json body = {{"version", 1}, {"samples", batch}};
    // Whatever the answer, the samples are not retried.
    (void)connection::workspace_request_with_timeout(*session, "POST", "/api/native-performance", &body, kReportLimit);
    // Scheduled even if the queue is now empty; the next round finds that out and stops. Twenty
    // samples go out as 8, 8 and 4, and a fourth round ends the task.
    schedule_report(app, state, build);
}

void schedule_report(App& app, State& state, std::string build) {
    // The timer callback only hands the round to the blocking pool, because the request waits for
    // the network. app and state are captured by reference and must outlive both steps.
    app.runtime().tasks().after(state.interval(), [&app, &state, build = std::move(build)] {
        app.runtime().blocking().spawn([&app, &state, build] { report_round(app, state, build); });
    });
}

}  // namespace

// For example, 1.4.0-beta.12+linux has the core 1.4.0 and the pre-release beta.12, whose last part
// gives 1.4.0+12. 1.4.0-rc1 stays 1.4.0, since rc1 is not all digits.
std::string build_text(const std::string& version) {
    std::string core = version.substr(0, version.find_first_of("-+"));
    std::string text = core;
    auto dash = version.find('-');
    auto plus = version.find('+');
    // A dash after the plus sign belongs to the build metadata, as in 1.4.0+exp-7, and starts no
    // pre-release.
    if (dash != std::string::npos && (plus == std::string::npos || dash < plus)) {
        std::string pre = version.substr(dash + 1, plus == std::string::npos ? std::string::npos : plus - dash - 1);
        auto dot = pre.rfind('.');
        std::string last = dot == std::string::npos ? pre : pre.substr(dot + 1);
        if (!last.empty() && last[0] == '+') last.erase(0, 1);
        if (auto n = trailing_number(last)) text.append("+").append(std::to_string(*n));
    }
    return text;
}

nlohmann::json report_sample(const nlohmann::json& sample, const std::string& build) {
    nlohmann::json out = sample;
    for (const char* key : {"usable_ms", "shell_ms"})
        if (out.contains(key) && out[key].is_null()) out.erase(key);
    if (out.contains("requests") && out["requests"].is_array())
        for (auto& request : out["requests"])
            if (request.is_object() && request.contains("end_ms") && request["end_ms"].is_null()) request.erase("end_ms");
    out["platform"] = kPlatform;
    out["build"] = build;
    return out;
}

void accept_sample(App& app, const std::string& window_label, const nlohmann::json& sample) {
    if (window_label != "launcher" || !within_limits(sample)) return;
    auto session = connection::require_session(app);
    if (!session) return;
    auto* state = app.state<State>();
    if (!state) return;
    bool start = false;
    {
        auto waiting = state->waiting().lock();
        if (!waiting) return;
        // A full queue refuses the new sample and keeps the older ones.
        if ((*waiting)->queue.size() >= kQueueLimit) return;
        (*waiting)->queue.emplace_back(std::move(session).value(), sample);
        if (!(*waiting)->running) {
            (*waiting)->running = true;
            // The flag is set under the lock but the task is scheduled after its release; two
            // callers cannot both start one.
            start = true;
        }
    }
    if (start) schedule_report(app, *state, build_text(build::kVersion));
}

}  // namespace kova_desktop::utility::native_performance

namespace kova_desktop {
namespace {

using namespace json::types;

json::SchemaRef sample_shape() {
    static const json::SchemaRef schema = record(
        "Sample",
        {{"flow", word("Flow", {"clipboard", "quicklinks", "launcher_root"})},
         {"warm", boolean()},
         {"outcome", word("Outcome", {"empty", "ready", "error", "abandoned"})},
         {"elapsed_ms", u32()},
         {"usable_ms", optional(u32())},
         {"shell_ms", optional(u32())},
         {"states", list(record("Transition", {{"state", word("ViewState", {"shell", "loading", "empty", "ready", "error"})},
                                               {"t_ms", u32()}}))},
         {"shifts", list(record("Shift", {{"t_ms", u32()}, {"distance", u32()}}))},
         {"requests", list(record("Request", {{"operation", word("Operation", {"clipboard_list", "quicklinks_list",
                                                                               "folder_suggestions", "launcher_settings",
                                                                               "launcher_apps", "launcher_commands"})},
                                              {"start_ms", u32()},
                                              {"end_ms", optional(u32())},
                                              {"blocking", boolean()},
                                              {"repeat", boolean()}}))}});
    return schema;
}

// The sample stays JSON: it is queued and sent to the service as received,
// after `normalize_sample` has given every record its object form.
struct SampleArgs {
    Json sample;
};
constexpr auto describe(json::Tag<SampleArgs>) {
    return json::arguments<SampleArgs>(json::field("sample", &SampleArgs::sample, &sample_shape));
}

// Only a normalize_sample failure reaches the caller as an error. The reply is null whether
// accept_sample queued the sample or dropped it.
CommandOutcome utility_native_performance(CommandContext& call, const SampleArgs& args) {
    auto sample = utility::native_performance::normalize_sample(args.sample);
    // Members a sample does not have are refused like every other argument fault.
    if (!sample)
        return Error("invalid args `sample` for command `utility_native_performance`: " + sample.error().message);
    utility::native_performance::accept_sample(call.app(), call.window_label(), *sample);
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> features::performance() {
    return {command("utility_native_performance", Runs::task, &utility_native_performance)};
}

}  // namespace kova_desktop
