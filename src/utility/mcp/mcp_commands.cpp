// MCP servers of chat: fetching, sign-in and secrets.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/mcp/auth_listeners.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef grant() {
    static const SchemaRef schema = record("Grant", {{"server", text()}, {"authOrigins", optional(list(text()))}});
    return schema;
}

SchemaRef fetch_input() {
    static const SchemaRef schema = record("FetchInput", {{"grant", grant()},
                                                          {"url", text()},
                                                          {"method", optional(text())},
                                                          {"headers", optional(any())},
                                                          {"body", optional(text())}});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::mcp() {
    return {
        not_available("utility_mcp_auth_finish", Runs::task, {argument("id", text()), argument("expected", text())},
                      "Assistant tools are not available yet.",
                      {.states = {needs<utility::mcp::AuthListeners>("AuthListeners")}}),
        not_available("utility_mcp_auth_listen", Runs::main, {}, "Assistant tools are not available yet.",
                      {.states = {needs<utility::mcp::AuthListeners>("AuthListeners")}}),
        not_available("utility_mcp_authorize", Runs::task, {argument("grant", grant()), argument("url", text())},
                      "Assistant tools are not available yet."),
        not_available("utility_mcp_fetch", Runs::task, {argument("input", fetch_input())},
                      "Assistant tools are not available yet."),
        not_available("utility_mcp_secret", Runs::task,
                      {argument("server", text()), argument("value", optional(text()))},
                      "Assistant tools are not available yet."),
    };
}

}  // namespace kova_desktop
