#pragma once
// Authenticated requests to the workspace service.
//
//   auto session = require_session(app);           // connection/workspace_session.hpp
//   auto answer = workspace_json(*session, "GET", "/api/desktop-ai/workspaces");
//
// Every request carries the session's cookie pair as `Cookie` and the service
// origin as `Origin`, follows no redirects and is limited as a whole (20 s
// unless told otherwise). A refused answer becomes one sentence: the body's
// string `message`, else its string `error`, else
// "Sign in again or check workspace access"; a body that is not JSON is
// "Invalid Kova response" and one larger than 8 MiB is
// "Kova response exceeds the 8 MiB limit", whatever the status. A member
// given twice keeps its last value. Nothing here clears the session: callers
// decide what a 401 means.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "connection/http_client.hpp"
#include "connection/workspace_session.hpp"

namespace kova_desktop::connection {

using Json = nlohmann::json;

inline constexpr std::chrono::milliseconds kWorkspaceRequestLimit{20000};

// Sends one request; fails with "Connection unavailable", "Invalid request",
// "Invalid request URL" or "Could not reach Kova" (no answer head). Any
// answered status is returned as it is.
Result<HttpResponse> workspace_request_with_timeout(const WorkspaceSession& session, std::string_view method,
                                                    std::string_view path, const Json* body,
                                                    std::chrono::milliseconds limit);
Result<HttpResponse> workspace_request(const WorkspaceSession& session, std::string_view method,
                                       std::string_view path, const Json* body = nullptr);

// The answer's JSON for a 2xx status, else the refusal sentence.
Result<Json> decode_workspace_response(const HttpResponse& response);

// workspace_request followed by decode_workspace_response.
Result<Json> workspace_json(const WorkspaceSession& session, std::string_view method, std::string_view path,
                            const Json* body = nullptr);

// A streamed request over the same session, headers and TLS settings (for
// server-sent events): the handler gets the head and each body piece as they
// arrive; its stop signal ends the transfer within about 100 ms. Before
// anything is sent it fails with the same sentences as
// workspace_request_with_timeout; after that the StreamResult tells how the
// exchange ended.
Result<StreamResult> workspace_stream(const WorkspaceSession& session, std::string_view method,
                                      std::string_view path, const Json* body, std::chrono::milliseconds limit,
                                      StreamHandler& handler);

// The process-wide client of capture uploads: no redirects, 120 s per
// exchange; a failure to build it is remembered ("Connection unavailable.").
Result<HttpClient> shared_http_client();

// Body as the request helpers write it: compact JSON.
std::string encode_json_body(const Json& body);

}  // namespace kova_desktop::connection
