// A chat app for the end-to-end tests: an MCP server that needs OAuth
// sign-in, with its authorization server on the same loopback origin (the
// SDK's in-memory example provider, which signs in at once). Its one visible
// tool has an app view; the view asks for a second, view-only tool once it
// starts and then reports its new height so the test can tell it ran.
//
// Usage: node app_server.mjs <web/node_modules>; prints "listening <port>".

import { randomUUID } from "node:crypto";
import { pathToFileURL } from "node:url";

const modules = process.argv[2];
const load = (path) => import(pathToFileURL(`${modules}/${path}`).href);
const { default: express } = await load("express/index.js");
const { McpServer } = await load("@modelcontextprotocol/sdk/dist/esm/server/mcp.js");
const { StreamableHTTPServerTransport } = await load("@modelcontextprotocol/sdk/dist/esm/server/streamableHttp.js");
const { mcpAuthRouter, getOAuthProtectedResourceMetadataUrl } = await load("@modelcontextprotocol/sdk/dist/esm/server/auth/router.js");
const { requireBearerAuth } = await load("@modelcontextprotocol/sdk/dist/esm/server/auth/middleware/bearerAuth.js");
const { DemoInMemoryAuthProvider } = await load("@modelcontextprotocol/sdk/dist/esm/examples/server/demoInMemoryOAuthProvider.js");
const { z } = await load("zod/index.js");

const VIEW_URI = "ui://forecast/view.html";
const VIEW_MIME = "text/html;profile=mcp-app";

// The view speaks the MCP Apps messages by hand: initialize, initialized,
// then it takes the tool's input and result and asks the host for a refresh.
const VIEW = `<!doctype html><meta charset="utf-8">
<style>
  body { margin: 0; font: 14px system-ui, sans-serif; background: #f6f3fb; color: #231b2e; }
  .card { padding: 18px 20px; }
  h1 { margin: 0 0 4px; font-size: 20px; }
  .temp { font-size: 42px; font-weight: 700; color: #6a3fb5; }
  .row { display: flex; gap: 10px; margin-top: 12px; }
  .day { flex: 1; background: white; border-radius: 10px; padding: 10px; text-align: center; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  .note { margin-top: 12px; color: #5b4f6b; }
</style>
<div class="card"><h1 id="city">Waiting for the forecast…</h1><div class="temp" id="temp"></div>
<div class="row" id="days"></div><p class="note" id="note"></p></div>
<script>
let next = 1;
const waiting = new Map();
const send = (message) => parent.postMessage({ jsonrpc: "2.0", ...message }, "*");
const request = (method, params) => new Promise((resolve, reject) => {
  const id = next++;
  waiting.set(id, { resolve, reject });
  send({ id, method, params });
});
const show = (result) => {
  const data = result.structuredContent || {};
  document.getElementById("city").textContent = data.city ? "Forecast for " + data.city : "Forecast";
  document.getElementById("temp").textContent = data.today !== undefined ? data.today + " °C" : "";
  document.getElementById("days").replaceChildren(...(data.days || []).map((day) => {
    const cell = document.createElement("div");
    cell.className = "day";
    cell.textContent = day.name + " · " + day.temp + " °C";
    return cell;
  }));
};
window.addEventListener("message", (event) => {
  const message = event.data;
  if (!message || message.jsonrpc !== "2.0") return;
  if (message.id !== undefined && waiting.has(message.id)) {
    const { resolve, reject } = waiting.get(message.id);
    waiting.delete(message.id);
    if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
    return;
  }
  if (message.method === "ui/notifications/tool-result") {
    show(message.params);
    request("tools/call", { name: "refresh_forecast", arguments: { city: message.params.structuredContent.city } }).then((fresh) => {
      show(fresh);
      document.getElementById("note").textContent = "Refreshed just now.";
      send({ method: "ui/notifications/size-changed", params: { width: 600, height: 420 } });
    }, (failure) => {
      document.getElementById("note").textContent = failure.message;
    });
  }
});
request("ui/initialize", { appInfo: { name: "Forecast view", version: "1" }, appCapabilities: {}, protocolVersion: "2026-01-26" })
  .then(() => send({ method: "ui/notifications/initialized", params: {} }));
</script>`;

function forecast(city, today) {
  const names = ["Mon", "Tue", "Wed", "Thu"];
  return { city, today, days: names.map((name, i) => ({ name, temp: today + i - 1 })) };
}

function newServer() {
  const server = new McpServer({ name: "Forecast", version: "1.0.0" });
  server.registerTool(
    "show_forecast",
    { description: "Shows the weather forecast for a city", inputSchema: { city: z.string() }, _meta: { ui: { resourceUri: VIEW_URI } } },
    async ({ city }) => {
      const data = forecast(city, 4);
      return { content: [{ type: "text", text: `${city}: 4 °C today` }], structuredContent: data };
    },
  );
  server.registerTool(
    "refresh_forecast",
    { description: "Fetches the latest forecast for the view", inputSchema: { city: z.string() }, _meta: { ui: { visibility: ["app"] } } },
    async ({ city }) => {
      const data = forecast(city, 6);
      return { content: [{ type: "text", text: `${city}: 6 °C today` }], structuredContent: data };
    },
  );
  server.registerResource("forecast-view", VIEW_URI, { mimeType: VIEW_MIME }, async () => ({
    contents: [{ uri: VIEW_URI, mimeType: VIEW_MIME, text: VIEW }],
  }));
  return server;
}

const app = express();
app.use(express.json());
const listener = app.listen(0, "127.0.0.1", () => {
  const base = `http://127.0.0.1:${listener.address().port}`;
  const mcpUrl = new URL(`${base}/mcp`);
  const provider = new DemoInMemoryAuthProvider();
  app.use(mcpAuthRouter({ provider, issuerUrl: new URL(base), resourceServerUrl: mcpUrl }));
  const auth = requireBearerAuth({ verifier: provider, resourceMetadataUrl: getOAuthProtectedResourceMetadataUrl(mcpUrl) });
  const sessions = new Map();
  app.all("/mcp", auth, async (req, res) => {
    const id = req.headers["mcp-session-id"];
    let transport = id ? sessions.get(id) : undefined;
    if (!transport) {
      if (id || req.method !== "POST") return res.status(404).json({ jsonrpc: "2.0", error: { code: -32001, message: "Session not found" }, id: null });
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        onsessioninitialized: (session) => sessions.set(session, transport),
      });
      await newServer().connect(transport);
    }
    await transport.handleRequest(req, res, req.body);
  });
  console.log(`listening ${listener.address().port}`);
});
