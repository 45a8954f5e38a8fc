#pragma once
// One row of local_inference_stats per model pass of a local reply: opened
// as 'running' when the pass begins, closed with its outcome and details.
// Best effort: a store failure is one line on standard error and never
// touches the reply.

#include <string>
#include <string_view>

#include "main/app.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::response_metrics {

// Binds the timer to the statistics of this request and model.
void attach_local_inference(ResponseTimer& timer, App& app, std::string request_id, std::string model);

// Starts a pass; for a local reply also opens its row.
void begin_response_pass(ResponseTimer& timer);

// Closes the open pass of a local reply with `outcome`; does nothing when no
// pass is open.
void finish_local_inference_stats(ResponseTimer& timer, std::string_view outcome);

}  // namespace kova_desktop::utility::response_metrics
