/*
 * Logs the passes of a reply from a local model server in local_inference_stats.
 * attach_local_inference must come first, since without it the timer has no local part and the
 * other two write nothing. Each pass then runs from begin_response_pass to
 * finish_local_inference_stats, which address the same row by request and pass index, both kept in
 * the timer.
 */
#include "utility/response_metrics/local_inference_stats.hpp"

#include <iostream>

#include <nlohmann/json.hpp>

#include "utility/clock.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::response_metrics {
namespace {

// `locked` lives until the return, so the store stays locked for the whole of `work`.
template <class Work>
Status with_store(App& app, Work&& work) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Utility storage lock");
    auto locked = KOVA_TRY(state->store.lock());
    return work(*locked);
}

}  // namespace

void attach_local_inference(ResponseTimer& timer, App& app, std::string request_id, std::string model) {
    LocalInference local;
    local.app = &app;
    local.request_id = std::move(request_id);
    local.model = std::move(model);
    timer.local() = std::move(local);
}

void begin_response_pass(ResponseTimer& timer) {
    timer.begin_pass();
    auto& local = timer.local();
    if (!local) return;
    // begin_pass has just emptied the usage. A known 0 keeps the sum of search calls from becoming
    // null when the pass records no usage.
    Usage usage = timer.usage();
    usage.search_calls = 0;  // a local server performs no searches
    timer.set_usage(usage);
    local->pass_started = Clock::now();
    // begin_pass has already counted this pass, so the first one gets index 0.
    local->pass_index = timer.passes() - 1;
    Status stored = with_store(*local->app, [&](store::Connection& db) -> Status {
        auto st = KOVA_TRY(db.prepare(
            "INSERT INTO local_inference_stats(request,pass_index,model,started_at,outcome) VALUES(?,?,?,?,'running')"));
        st.bind(1, local->request_id).bind(2, static_cast<std::int64_t>(local->pass_index)).bind(3, local->model);
        st.bind(4, now_ms());
        return st.run();
    });
    if (!stored) std::cerr << "Could not start local inference stats\n";
}

void finish_local_inference_stats(ResponseTimer& timer, std::string_view outcome) {
    auto& local = timer.local();
    if (!local || !local->pass_started) return;
    const Clock::time_point started = *local->pass_started;
    // Cleared before the write, so a second call does nothing even if the update fails.
    local->pass_started.reset();
    const std::string details = timer.pass_details(started).dump();
    Status stored = with_store(*local->app, [&](store::Connection& db) -> Status {
        auto st = KOVA_TRY(db.prepare("UPDATE local_inference_stats SET outcome=?,details=? WHERE request=? AND pass_index=?"));
        st.bind(1, std::string(outcome)).bind(2, details).bind(3, local->request_id);
        st.bind(4, static_cast<std::int64_t>(local->pass_index));
        return st.run();
    });
    if (!stored) std::cerr << "Could not finish local inference stats\n";
}

}  // namespace kova_desktop::utility::response_metrics
