import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel, closeCurrentWindow, invoke, isDesktop, listen } from "./bridge";
import { channelIsOpen } from "./bridge";

function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

describe("invoke", () => {
  const fetchMock = vi.fn<typeof fetch>();
  beforeEach(() => {
    fetchMock.mockReset();
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("posts JSON arguments to the bridge and resolves with the answer", async () => {
    fetchMock.mockResolvedValue(jsonResponse(200, { enabled: true }));
    await expect(invoke("utility_update_settings", { input: { launcherEnabled: true } })).resolves.toEqual({ enabled: true });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("ipc://localhost/utility_update_settings");
    expect(init?.method).toBe("POST");
    expect(init?.body).toBe('{"input":{"launcherEnabled":true}}');
    expect((init?.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
  });

  it("rejects with the command's sentence or error object", async () => {
    fetchMock.mockResolvedValueOnce(jsonResponse(400, "Enter something to search in Kova"));
    await expect(invoke("open_workspace_search", { query: " " })).rejects.toBe("Enter something to search in Kova");
    fetchMock.mockResolvedValueOnce(jsonResponse(400, { expired: true, message: "Sign in again" }));
    await expect(invoke("utility_accounts")).rejects.toEqual({ expired: true, message: "Sign in again" });
  });

  it("sends raw bytes with the given headers and encodes service names", async () => {
    fetchMock.mockResolvedValue(new Response(new Uint8Array([1, 2]), { headers: { "content-type": "application/octet-stream" } }));
    const bytes = new Uint8Array([137, 80]);
    const answer = (await invoke("capture_finish", bytes, { headers: { "x-kova-finish": "copy" } })) as ArrayBuffer;
    expect(new Uint8Array(answer)).toEqual(new Uint8Array([1, 2]));
    const [, init] = fetchMock.mock.calls[0]!;
    expect(init?.body).toBe(bytes);
    expect(init?.headers).toMatchObject({ "Content-Type": "application/octet-stream", "x-kova-finish": "copy" });

    fetchMock.mockResolvedValue(jsonResponse(200, null));
    await closeCurrentWindow();
    expect(fetchMock.mock.calls[1]![0]).toBe("ipc://localhost/plugin%3Awindow%7Cclose");
  });

  it("writes a channel argument as its reference text", async () => {
    fetchMock.mockResolvedValue(jsonResponse(200, null));
    const channel = new Channel<{ kind: string }>();
    const input = { requestId: "r1", accountId: "a1", prompt: "Hi" };
    await invoke("utility_chat_stream", { onEvent: channel, input });
    expect(fetchMock.mock.calls[0]![1]?.body).toBe(
      `{"onEvent":"__CHANNEL__:${channel.id}","input":{"requestId":"r1","accountId":"a1","prompt":"Hi"}}`,
    );
  });

  it("sends an empty object when a command's arguments are left out", async () => {
    fetchMock.mockResolvedValue(jsonResponse(200, null));
    await invoke("utility_show_launcher");
    expect(fetchMock.mock.calls[0]![1]?.body).toBe("{}");
  });

  // The type checker (npm run typecheck, part of every build) is this case's
  // real judge: each marked call must fail to compile against the map
  // generated from the core's command table. The calls are never made.
  it("refuses unknown commands and misshapen arguments at build time", () => {
    const neverCalled = () => {
      // @ts-expect-error: no such command
      void invoke("no_such_command");
      // @ts-expect-error: the shell's own services are not commands of the table
      void invoke("plugin:window|close");
      // @ts-expect-error: a required argument is missing
      void invoke("open_workspace_search");
      // @ts-expect-error: an argument of the wrong type
      void invoke("open_workspace_search", { query: 1 });
      // @ts-expect-error: a word outside its list
      void invoke("capture_start", { mode: "everything", delay: 0 });
      // @ts-expect-error: raw bytes where an argument object is due
      void invoke("open_workspace_search", new Uint8Array([1]));
      // @ts-expect-error: an argument object where raw bytes are due
      void invoke("capture_finish", {});
      // Optional members may be left out or sent as null.
      void invoke("launcher_processes", { port: null });
      void invoke("launcher_processes", {});
    };
    expect(neverCalled).toBeTypeOf("function");
  });
});

describe("Channel", () => {
  it("hands messages over strictly in order and releases itself after the end marker", () => {
    const seen: string[] = [];
    const channel = new Channel<string>((message) => seen.push(message));
    const page = window.__KOVA_IPC__!;
    page.channel(channel.id, 1, "b");
    page.channel(channel.id, 2, "c");
    expect(seen).toEqual([]);
    page.channelEnd(channel.id, 4);
    page.channel(channel.id, 0, "a");
    expect(seen).toEqual(["a", "b", "c"]);
    expect(channelIsOpen(channel.id)).toBe(true);
    page.channel(channel.id, 3, "d");
    expect(seen).toEqual(["a", "b", "c", "d"]);
    expect(channelIsOpen(channel.id)).toBe(false);
    page.channel(channel.id, 4, "late");
    expect(seen).toHaveLength(4);
  });
});

describe("listen", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("subscribes through the event service and delivers to the handler until unsubscribed", async () => {
    const bodies: unknown[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        return jsonResponse(200, bodies.length === 1 ? 42 : null);
      }),
    );
    const received: unknown[] = [];
    const unlisten = await listen("utility-open", (event) => received.push(event), { target: "launcher" });
    const subscription = bodies[0] as { event: string; target: string; handler: number };
    expect(subscription).toMatchObject({ event: "utility-open", target: "launcher" });

    window.__KOVA_IPC__!.event(subscription.handler, { event: "utility-open", id: 42, payload: { page: "root" } });
    expect(received).toEqual([{ event: "utility-open", id: 42, payload: { page: "root" } }]);

    await unlisten();
    expect(bodies[1]).toEqual({ event: "utility-open", eventId: 42 });
    window.__KOVA_IPC__!.event(subscription.handler, { event: "utility-open", id: 42, payload: null });
    expect(received).toHaveLength(1);
  });
});

describe("the page's receiver", () => {
  it("replaces one a replaced page left behind, so this page's handlers get their events", async () => {
    const stale: string[] = [];
    window.__KOVA_IPC__ = { event: () => stale.push("event"), channel: () => stale.push("channel"), channelEnd: () => {} };
    const bodies: unknown[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        return jsonResponse(200, 7);
      }),
    );
    const received: unknown[] = [];
    await listen("ping", (event) => received.push(event.payload));
    const { handler } = bodies[0] as { handler: number };
    window.__KOVA_IPC__!.event(handler, { event: "ping", id: 7, payload: 1 });
    expect(received).toEqual([1]);
    expect(stale).toEqual([]);
  });
});

describe("isDesktop", () => {
  it("follows the flag the shell sets on its pages", () => {
    delete window.__KOVA_DESKTOP__;
    expect(isDesktop()).toBe(false);
    window.__KOVA_DESKTOP__ = true;
    expect(isDesktop()).toBe(true);
    delete window.__KOVA_DESKTOP__;
  });
});
