// A fake core behind the pages' one link to the shell (launcher/core), for
// tests that render whole pages. A test file routes the module here with
//   vi.mock("<path to>/launcher/core", async () => (await import("<path to>/test/fakeCore")).fakeCoreModule());
// scripts answers per command in `fakeCore.state.handlers` and reads the
// calls the page made in `fakeCore.state.calls`.

type Handler = (args: Record<string, unknown>) => unknown;
export type FakeListener = (message: { event: string; id: number; payload: unknown }) => void;

const state = {
  handlers: new Map<string, Handler>(),
  listeners: new Map<string, FakeListener[]>(),
  stored: new Map<string, string>(),
  desktop: true,
  calls: [] as { command: string; args: Record<string, unknown> }[],
};

export const fakeCore = {
  state,
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    state.calls.push({ command, args });
    const handler = state.handlers.get(command);
    if (!handler) return null;
    return handler(args);
  },
  listen: async (event: string, callback: FakeListener) => {
    state.listeners.set(event, [...(state.listeners.get(event) ?? []), callback]);
    return async () => {};
  },
  isDesktop: () => state.desktop,
  readStored: (key: string) => state.stored.get(key) ?? null,
  writeStored: (key: string, value: string) => void state.stored.set(key, value),
  startWindowDrag: async () => {},
};

/** What the mocked module exports: the fake with the real error wording. */
export async function fakeCoreModule() {
  return { ...fakeCore, errorText: (await import("../desktop/errorText")).errorText };
}

/** Forgets every answer, listener, stored value and call; a desktop again. */
export function resetFakeCore() {
  state.handlers.clear();
  state.listeners.clear();
  state.stored.clear();
  state.calls.length = 0;
  state.desktop = true;
}

/** Answers what the launcher asks for while it opens on the chat page,
 * signed in with these workspace accounts. */
export function answerLauncherOnChat(accounts: unknown[]) {
  for (const command of ["launcher_apps", "launcher_commands", "utility_links_list", "utility_snippets", "launcher_system_settings"]) state.handlers.set(command, () => []);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  state.handlers.set("utility_settings", () => ({ launcherEnabled: true, pasteAvailable: false, appSort: "openCount", shortcuts: {} }));
  state.handlers.set("utility_take_launcher_page", () => ({ page: "chat", startedMs: 0 }));
  state.handlers.set("utility_session_status", () => true);
  state.handlers.set("utility_accounts", () => accounts);
  state.handlers.set("utility_chat_list", () => ({ conversations: [] }));
}

export const callsOf = (command: string) => state.calls.filter((call) => call.command === command);
