/*
 * Puts the metrics of a reply into its event and stores them in chat_response_metrics. The same
 * JSON goes to both, while the time to the first token and the token rate also get columns of
 * their own.
 */
#include "utility/response_metrics/metrics_store.hpp"

#include <iostream>

#include <nlohmann/json.hpp>

#include "utility/utility_state.hpp"

namespace kova_desktop::utility::response_metrics {
namespace {

// A missing UtilityState, a failed lock and a failed statement all come back as an error, which
// the caller only logs.
Status store_row(const ResponseMetrics& metrics, App& app, const std::string& conversation_id,
                 const std::string& request_id, const Json& details) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Utility storage lock");
    auto locked = KOVA_TRY(state->store.lock());
    auto st = KOVA_TRY(locked->prepare(
        "INSERT OR REPLACE INTO chat_response_metrics\n"
        "            (conversation, request, ttft_ms, tokens_per_second, details) VALUES (?1, ?2, ?3, ?4, ?5)"));
    st.bind(1, conversation_id).bind(2, request_id).bind(3, static_cast<std::int64_t>(metrics.ttft_ms));
    st.bind(4, metrics.tokens_per_second);
    st.bind(5, details.dump());
    return st.run();
}

}  // namespace

void save_response_metrics(const ResponseMetrics& metrics, App& app, const std::string& conversation_id,
                           const std::string& request_id, Json& event) {
    Json details = metrics.to_json();
    // Set before the store is tried, so a failed write still leaves the metrics in the event.
    event["metrics"] = details;
    if (!store_row(metrics, app, conversation_id, request_id, details))
        std::cerr << "Could not save launcher response metrics\n";
}

}  // namespace kova_desktop::utility::response_metrics
