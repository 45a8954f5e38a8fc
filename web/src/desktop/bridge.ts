// The page side of the desktop shell's command bridge. Commands go out as
// POST requests to ipc://localhost/<command>; events and channel messages
// come back as calls of window.__KOVA_IPC__, which the shell evaluates in
// the page.

import type { CommandArgs, CommandName, RawBody } from "./commands.generated";

type Receiver = (message: unknown, index?: number) => void;

interface EventMessage {
  event: string;
  id: number;
  payload: unknown;
}

interface PageReceiver {
  event(handler: number, message: EventMessage): void;
  channel(id: number, index: number, message: unknown): void;
  channelEnd(id: number, index: number): void;
}

declare global {
  interface Window {
    __KOVA_DESKTOP__?: unknown;
    __KOVA_IPC__?: PageReceiver;
  }
}

const eventHandlers = new Map<number, (message: EventMessage) => void>();
const channels = new Map<number, ChannelEnds>();
let nextId = 1;

interface ChannelEnds {
  deliver(index: number, message: unknown): void;
  end(index: number): void;
}

const ownReceiver: PageReceiver = {
  event(handler, message) {
    eventHandlers.get(handler)?.(message);
  },
  channel(id, index, message) {
    channels.get(id)?.deliver(index, message);
  },
  channelEnd(id, index) {
    channels.get(id)?.end(index);
  },
};

// This client's handlers are the only ones of its page. A receiver already in
// place can be a replaced page's (seen when a page is loaded over another of
// the same address), whose maps know none of this page's ids, so ours
// replaces it.
function receiver(): PageReceiver {
  if (window.__KOVA_IPC__ !== ownReceiver) window.__KOVA_IPC__ = ownReceiver;
  return ownReceiver;
}

/** True when the page runs inside the desktop shell. */
export function isDesktop(): boolean {
  return typeof window !== "undefined" && Boolean(window.__KOVA_DESKTOP__);
}

export interface InvokeOptions {
  /** Request headers; used with a raw byte body. */
  headers?: Record<string, string>;
}

/** Any command's arguments: its argument object, or raw bytes. */
export type InvokeArgs = CommandArgs[CommandName];

/** What follows the command name: the arguments may be left out when every one is optional. */
export type InvokeRest<K extends CommandName> = {} extends CommandArgs[K]
  ? [args?: CommandArgs[K], options?: InvokeOptions]
  : [args: CommandArgs[K], options?: InvokeOptions];

function isRaw(args: unknown): args is RawBody {
  return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
}

// Posts one call to the shell: commands of the core's table and the shell's
// own services (plugin:…) alike. Only the typed entry points below use it.
async function post(command: string, args: unknown, options: InvokeOptions): Promise<unknown> {
  receiver();
  const raw = isRaw(args);
  const response = await fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: "POST",
    body: raw ? (args as BodyInit) : JSON.stringify(args),
    headers: { "Content-Type": raw ? "application/octet-stream" : "application/json", ...options.headers },
  });
  const type = response.headers.get("content-type") ?? "";
  const body: unknown = type.startsWith("application/json") ? await response.json() : await response.arrayBuffer();
  if (!response.ok) throw body;
  return body;
}

/**
 * Calls a core command with its argument object (or raw bytes), typed by the
 * map generated from the core's command table. Resolves with the command's
 * JSON answer (raw answers as an ArrayBuffer); rejects with the command's
 * error: its sentence, or its error object.
 */
export function invoke<K extends CommandName>(command: K, ...[args, options]: InvokeRest<K>): Promise<unknown> {
  return post(command, args ?? {}, options ?? {});
}

export interface ListenOptions {
  /** Only events sent to this window label. */
  target?: string;
}

export type EventCallback<T> = (event: { event: string; id: number; payload: T }) => void;
export type Unlisten = () => Promise<void>;

/** Subscribes to a core event; resolves with the unsubscribe function. */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>, options: ListenOptions = {}): Promise<Unlisten> {
  receiver();
  const handlerId = nextId++;
  eventHandlers.set(handlerId, (message) => handler(message as { event: string; id: number; payload: T }));
  let eventId: number;
  try {
    eventId = (await post("plugin:event|listen", { event, target: options.target, handler: handlerId }, {})) as number;
  } catch (error) {
    eventHandlers.delete(handlerId);
    throw error;
  }
  return async () => {
    eventHandlers.delete(handlerId);
    await post("plugin:event|unlisten", { event, eventId }, {});
  };
}

/**
 * An ordered message channel passed as a command argument: the handler gets
 * the messages strictly in the order the core sent them, and the channel
 * releases itself after the end marker once every message was handed over.
 */
export class Channel<in T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};
  #next = 0;
  // Holds messages as they arrived; typed loosely so that a channel of any
  // message type can stand where a command asks for "some channel".
  #early = new Map<number, unknown>();
  #endAt: number | null = null;

  constructor(onmessage?: (message: T) => void) {
    receiver();
    this.id = nextId++;
    if (onmessage) this.onmessage = onmessage;
    channels.set(this.id, {
      deliver: (index, message) => this.#deliver(index, message as T),
      end: (index) => {
        this.#endAt = index;
        this.#releaseWhenDone();
      },
    });
  }

  #deliver(index: number, message: T): void {
    if (index < this.#next) return;
    this.#early.set(index, message);
    while (this.#early.has(this.#next)) {
      const next = this.#early.get(this.#next) as T;
      this.#early.delete(this.#next);
      this.#next += 1;
      this.onmessage(next);
    }
    this.#releaseWhenDone();
  }

  #releaseWhenDone(): void {
    if (this.#endAt !== null && this.#next >= this.#endAt) channels.delete(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

/** Closes the page's own window through the shell's window service. */
export async function closeCurrentWindow(): Promise<void> {
  await post("plugin:window|close", {}, {});
}

/** Lets the user move the page's own window with the pointer that is down. */
export async function startWindowDrag(): Promise<void> {
  await post("plugin:window|start_dragging", {}, {});
}

/** Test seam: whether a channel is still registered. */
export function channelIsOpen(id: number): boolean {
  return channels.has(id);
}
