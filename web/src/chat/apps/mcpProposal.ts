// The rules of an app's proposed tool call and of its result, apart from the
// panel that shows them.

import { isLoopbackApp } from "./appAddress";
import type { ChatApp, ChatAppTool } from "./catalogue";

export interface Proposal {
  app: string;
  tool: string;
  arguments: Record<string, unknown>;
}

export interface ToolResult {
  content: unknown[];
  structuredContent?: Record<string, unknown>;
  isError?: boolean;
}

export interface ViewPolicy {
  resources: string[];
  connections: string[];
}

const MAX_PROPOSAL = 16_000;
const MAX_VIEW_ARGUMENTS = 32 * 1024;
const MAX_REPLY_TEXT = 8_000;
const KEPT_REPLY_TEXT = 7_970;
const MIN_HEIGHT = 130;
const MAX_HEIGHT = 620;
const MAX_POLICY_ENTRIES = 8;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function parseProposal(source: string): Proposal | null {
  if (source.length > MAX_PROPOSAL) return null;
  let value: unknown;
  try {
    value = JSON.parse(source);
  } catch {
    return null;
  }
  if (!isObject(value) || Object.keys(value).sort().join(",") !== "app,arguments,tool") return null;
  const { app, tool, arguments: args } = value;
  if (typeof app !== "string" || !/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(app)) return null;
  if (typeof tool !== "string" || tool.length < 1 || tool.length > 128 || !isObject(args)) return null;
  return { app, tool, arguments: args };
}

/** The app and tool a proposal may run with, or null when it is not usable here. */
export function usableProposal(proposal: Proposal | null, apps: readonly ChatApp[], local: boolean): { app: ChatApp; tool: ChatAppTool } | null {
  if (!proposal) return null;
  const app = apps.find((entry) => entry.id === proposal.app);
  const tool = app?.tools.find((entry) => entry.name === proposal.tool);
  if (!app || !tool || !tool.model || !app.enabled.includes(tool.name)) return null;
  if (local && !isLoopbackApp(app.url)) return null;
  return { app, tool };
}

function policyList(value: unknown): string[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > MAX_POLICY_ENTRIES) throw new Error("App requested an unsupported web origin");
  return value.map((entry) => {
    if (typeof entry !== "string") throw new Error("App requested an unsupported web origin");
    let url: URL;
    try {
      url = new URL(entry);
    } catch {
      throw new Error("App requested an unsupported web origin");
    }
    const usable = url.protocol === "https:" && !url.hostname.includes("*") && !entry.includes("*") && url.username === "" && url.password === "";
    if (!usable || entry.replace(/\/$/, "") !== url.origin) throw new Error("App requested an unsupported web origin");
    return url.origin;
  });
}

/** The web origins a view may reach, from its resource's _meta.ui.csp. */
export function viewPolicy(meta: unknown): ViewPolicy {
  const ui = isObject(meta) && isObject(meta.ui) ? meta.ui : {};
  const csp = isObject(ui.csp) ? ui.csp : {};
  return { resources: policyList(csp.resourceDomains), connections: policyList(csp.connectDomains) };
}

export function clampViewHeight(height: unknown, current: number): number {
  if (typeof height !== "number" || !Number.isFinite(height) || height === 0) return current;
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, height));
}

/** A view's call as the user reviews it, or the refusal when it is too large to review. */
export function reviewedArguments(args: Record<string, unknown> | undefined): string {
  const text = JSON.stringify(args ?? {}, null, 2);
  if (new TextEncoder().encode(text).length > MAX_VIEW_ARGUMENTS) throw new Error("Tool arguments exceed the 32 KiB review limit. Submit a smaller request.");
  return text;
}

/** The text a result becomes when the user sends it into the chat. */
export function resultReply(appName: string, toolName: string, result: ToolResult): string {
  const texts = result.content
    .filter((part): part is { type: "text"; text: string } => isObject(part) && part.type === "text" && typeof part.text === "string")
    .map((part) => part.text);
  let text = texts.length > 0 ? texts.join("\n") : JSON.stringify(result.structuredContent ?? {});
  if (text.length > MAX_REPLY_TEXT) text = `${text.slice(0, KEPT_REPLY_TEXT)}\n[Result truncated]`;
  return `Result from ${appName} / ${toolName}\n${text}`;
}
