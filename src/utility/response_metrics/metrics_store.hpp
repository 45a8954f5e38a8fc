#pragma once
// Response metrics kept with their conversation and request, so a reopened
// conversation shows them again. Storing is best effort: a failure is one
// line on standard error and never touches the reply.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "main/app.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::response_metrics {

// Adds the metrics to `event` as "metrics" and stores the row.
void save_response_metrics(const ResponseMetrics& metrics, App& app, const std::string& conversation_id,
                           const std::string& request_id, Json& event);

}  // namespace kova_desktop::utility::response_metrics
