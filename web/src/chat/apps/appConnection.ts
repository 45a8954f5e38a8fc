// Connecting to a chat app: the MCP client's requests all go through the
// core's fetch proxy, which pins the checked address; the panel's own checks
// come first so that an unapproved origin never leaves the page.

// First: the schema library must be set to run without eval before the MCP libraries build their schemas.
import "../visuals/schema";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import type { FetchLike } from "@modelcontextprotocol/sdk/shared/transport.js";
import { CfWorkerJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/cfworker-provider.js";
import { call } from "../../launcher/commands";
import { checkAppRequest, normalizeAppUrl, normalizeAuthOrigins } from "./appAddress";
import type { ChatAppTool } from "./catalogue";
import { createSignIn } from "./signIn";

export const APP_VIEW_MIME_TYPE = "text/html;profile=mcp-app";
const MAX_TOOLS = 128;
const NO_BODY = new Set([204, 205, 304]);

export interface AppGrant {
  server: string;
  authOrigins: string[];
}

interface ProxyAnswer {
  status: number;
  headers: Record<string, string>;
  body: string;
}

function aborted(signal: AbortSignal | null | undefined): boolean {
  return signal?.aborted === true;
}

/** The fetch function the MCP transport uses for one app. */
export function appFetch(grant: AppGrant): FetchLike {
  return async (input, init) => {
    const request = new Request(input, init);
    if (aborted(init?.signal)) throw new DOMException("The operation was aborted.", "AbortError");
    const url = checkAppRequest(grant.server, grant.authOrigins, request.url);
    // No standalone event stream: every answer comes back on its own request.
    if (request.method === "GET" && url === grant.server && (request.headers.get("accept") ?? "").includes("text/event-stream")) {
      return new Response(null, { status: 405 });
    }
    const headers: Record<string, string> = {};
    request.headers.forEach((value, name) => {
      headers[name] = value;
    });
    const body = request.body ? await request.text() : null;
    const answer = (await call("utility_mcp_fetch", { input: { grant, url, method: request.method, headers, body } })) as ProxyAnswer;
    if (aborted(init?.signal)) throw new DOMException("The operation was aborted.", "AbortError");
    if (answer.status >= 300 && answer.status <= 399) throw new Error("App redirects are blocked. Connect using the final endpoint URL.");
    return new Response(NO_BODY.has(answer.status) ? null : answer.body, { status: answer.status, headers: answer.headers });
  };
}

export interface AppConnectionSettings {
  url: string;
  auth: boolean;
  authOrigins: string[];
}

function newClient(): Client {
  return new Client(
    { name: "Kova", version: "1" },
    {
      capabilities: { extensions: { "io.modelcontextprotocol/ui": { mimeTypes: [APP_VIEW_MIME_TYPE] } } },
      // The page's policy allows no eval, which the default validator's compiler needs.
      jsonSchemaValidator: new CfWorkerJsonSchemaValidator(),
    },
  );
}

async function closeQuietly(client: Client): Promise<void> {
  await client.close().catch(() => undefined);
}

export async function connectApp(app: AppConnectionSettings, interactive: boolean): Promise<Client> {
  const server = normalizeAppUrl(app.url);
  const origins = app.auth ? normalizeAuthOrigins(server, app.authOrigins) : [];
  const grant = { server, authOrigins: origins };
  const signIn = app.auth ? await createSignIn(server, origins, interactive) : null;
  const open = () => ({
    transport: new StreamableHTTPClientTransport(new URL(server), {
      fetch: appFetch(grant),
      ...(signIn ? { authProvider: signIn.provider } : {}),
    }),
    client: newClient(),
  });

  const first = open();
  try {
    await first.client.connect(first.transport);
    return first.client;
  } catch (failure) {
    await closeQuietly(first.client);
    const callback = signIn?.callback();
    if (!signIn || !callback) throw failure;
    const query = new URLSearchParams(await callback);
    const code = query.get("code");
    if (query.get("state") !== signIn.stateValue || !code) throw new Error("App sign-in was cancelled or invalid.");
    await first.transport.finishAuth(code);
  }
  const second = open();
  try {
    await second.client.connect(second.transport);
    return second.client;
  } catch (failure) {
    await closeQuietly(second.client);
    throw failure;
  }
}

interface ListedTool {
  name: string;
  description?: string;
  inputSchema: Record<string, unknown>;
  _meta?: Record<string, unknown>;
}

function toolUi(tool: ListedTool): { uri?: string; visibility?: unknown[] } {
  const meta = tool._meta ?? {};
  const ui = typeof meta.ui === "object" && meta.ui !== null ? (meta.ui as Record<string, unknown>) : {};
  const uri = typeof ui.resourceUri === "string" ? ui.resourceUri : typeof meta["ui/resourceUri"] === "string" ? (meta["ui/resourceUri"] as string) : undefined;
  return { uri, visibility: Array.isArray(ui.visibility) ? ui.visibility : undefined };
}

export function catalogueTool(tool: ListedTool): ChatAppTool | null {
  // A name the catalogue cannot hold is left out rather than spoiling the list.
  if (typeof tool.name !== "string" || tool.name.length < 1 || tool.name.length > 128) return null;
  const { uri, visibility } = toolUi(tool);
  return {
    name: tool.name,
    description: (tool.description ?? "").slice(0, 1000),
    schema: tool.inputSchema,
    ...(uri !== undefined && uri.startsWith("ui://") ? { uri } : {}),
    model: !visibility || visibility.includes("model"),
    view: !visibility || visibility.includes("app"),
  };
}

export async function discoverAppTools(url: string, auth: boolean, origins: string[]): Promise<{ name: string; tools: ChatAppTool[] }> {
  const client = await connectApp({ url, auth, authOrigins: origins }, auth);
  try {
    const listed: ListedTool[] = [];
    let cursor: string | undefined;
    do {
      const page = await client.listTools(cursor ? { cursor } : {});
      listed.push(...(page.tools as ListedTool[]));
      if (listed.length > MAX_TOOLS) throw new Error("Kova supports up to 128 tools per server.");
      cursor = page.nextCursor;
    } while (cursor);
    const tools = listed.map(catalogueTool).filter((tool): tool is ChatAppTool => tool !== null);
    const name = (client.getServerVersion()?.name || new URL(url).hostname).slice(0, 120);
    return { name, tools };
  } finally {
    await closeQuietly(client);
  }
}
