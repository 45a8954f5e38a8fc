// Test support: an MCP server in this process behind a stand-in for the
// core's fetch proxy, answering in the proxy's shape.

import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { WebStandardStreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/webStandardStreamableHttp.js";

export interface ProxiedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export type Handler = (request: Request) => Promise<Response>;

/** Serves one MCP session per server made by `tools`. */
export function fixtureServer(name: string, tools: (server: McpServer) => void): Handler {
  const server = new McpServer({ name, version: "1.0.0" });
  tools(server);
  const transport = new WebStandardStreamableHTTPServerTransport({ sessionIdGenerator: () => crypto.randomUUID(), enableJsonResponse: true });
  void server.connect(transport);
  return (request) => transport.handleRequest(request);
}

/** Answers one `utility_mcp_fetch` call the way the core does. */
export async function proxied(handler: Handler, input: ProxiedRequest): Promise<{ status: number; headers: Record<string, string>; body: string }> {
  const response = await handler(new Request(input.url, { method: input.method, headers: input.headers, ...(input.body !== null ? { body: input.body } : {}) }));
  const headers: Record<string, string> = {};
  response.headers.forEach((value, key) => {
    headers[key] = value;
  });
  return { status: response.status, headers, body: await response.text() };
}
