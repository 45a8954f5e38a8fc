// The chat apps the user connected, kept in the page's local storage so that
// both windows share them. Entries that do not read back as valid apps are
// dropped one by one; the list itself never turns empty because of one.

import { useSyncExternalStore } from "react";
import { normalizeAppUrl } from "./appAddress";

export interface ChatAppTool {
  name: string;
  description: string;
  schema: Record<string, unknown>;
  uri?: string;
  model: boolean;
  view: boolean;
}

export interface ChatApp {
  id: string;
  url: string;
  name: string;
  tools: ChatAppTool[];
  enabled: string[];
  auth: boolean;
  authOrigins: string[];
}

export const CATALOGUE_KEY = "kova.chat.apps.v1";
const MAX_APPS = 16;
const MAX_JSON = 512_000;
const MAX_TOOLS = 128;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown, min: number, max: number): value is string => typeof value === "string" && value.length >= min && value.length <= max;

export function readTool(value: unknown): ChatAppTool | null {
  if (!isObject(value) || !isText(value.name, 1, 128) || !isText(value.description, 0, 1000) || !isObject(value.schema)) return null;
  if (value.uri !== undefined && !(typeof value.uri === "string" && value.uri.startsWith("ui://"))) return null;
  if (typeof value.model !== "boolean" || (value.view !== undefined && typeof value.view !== "boolean")) return null;
  return {
    name: value.name,
    description: value.description,
    schema: value.schema,
    ...(value.uri !== undefined ? { uri: value.uri } : {}),
    model: value.model,
    view: value.view ?? true,
  };
}

function readApp(value: unknown): ChatApp | null {
  if (!isObject(value) || !isText(value.id, 1, 64) || !isText(value.url, 1, 3072) || !isText(value.name, 0, 120)) return null;
  if (!Array.isArray(value.tools) || value.tools.length > MAX_TOOLS || !Array.isArray(value.enabled) || value.enabled.length > MAX_TOOLS) return null;
  if (typeof value.auth !== "boolean") return null;
  const origins = value.authOrigins ?? [];
  if (!Array.isArray(origins) || origins.length > 6 || !origins.every((item) => typeof item === "string")) return null;
  if (!value.enabled.every((item) => typeof item === "string")) return null;
  try {
    if (normalizeAppUrl(value.url) !== value.url) return null;
  } catch {
    return null;
  }
  const tools = value.tools.map(readTool);
  if (tools.some((tool) => tool === null)) return null;
  return {
    id: value.id,
    url: value.url,
    name: value.name,
    tools: tools as ChatAppTool[],
    enabled: value.enabled as string[],
    auth: value.auth,
    authOrigins: origins as string[],
  };
}

let lastText: string | null | undefined;
let lastApps: ChatApp[] = [];

function storedText(): string | null {
  try {
    return window.localStorage.getItem(CATALOGUE_KEY);
  } catch {
    return null;
  }
}

/** The stored catalogue; the parse is kept until the stored text changes. */
export function readCatalogue(): ChatApp[] {
  const text = storedText();
  if (text === lastText) return lastApps;
  lastText = text;
  lastApps = [];
  if (text === null) return lastApps;
  try {
    const parsed: unknown = JSON.parse(text);
    if (Array.isArray(parsed) && parsed.length <= MAX_APPS) lastApps = parsed.map(readApp).filter((app): app is ChatApp => app !== null);
  } catch {
    lastApps = [];
  }
  return lastApps;
}

function store(apps: ChatApp[]): void {
  const text = JSON.stringify(apps);
  if (apps.length > MAX_APPS || text.length > MAX_JSON) throw new Error("The app catalog is full.");
  window.localStorage.setItem(CATALOGUE_KEY, text);
  window.dispatchEvent(new Event(CATALOGUE_KEY));
}

export function getChatApp(id: string): ChatApp | undefined {
  return readCatalogue().find((app) => app.id === id);
}

/** Adds or replaces the app; an app of the same address is replaced too. */
export function saveChatApp(app: ChatApp): void {
  store([...readCatalogue().filter((other) => other.id !== app.id && other.url !== app.url), app]);
}

export function removeChatApp(id: string): void {
  store(readCatalogue().filter((app) => app.id !== id));
}

function subscribe(changed: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === CATALOGUE_KEY) changed();
  };
  window.addEventListener(CATALOGUE_KEY, changed);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(CATALOGUE_KEY, changed);
    window.removeEventListener("storage", onStorage);
  };
}

/** The catalogue, re-read whenever this window or another one changes it. */
export function useChatApps(): ChatApp[] {
  return useSyncExternalStore(subscribe, readCatalogue, readCatalogue);
}
