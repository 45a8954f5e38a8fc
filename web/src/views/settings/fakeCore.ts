// Test double of a view's link to the shell: commands answered by handlers,
// events delivered by name, local storage in a map.

export type Handler = (args: Record<string, unknown>) => unknown;

export function makeFakeCore() {
  const state = {
    handlers: new Map<string, Handler>(),
    listeners: new Map<string, (() => void)[]>(),
    stored: new Map<string, string>(),
    desktop: true,
    closed: 0,
    calls: [] as { command: string; args: Record<string, unknown> }[],
  };
  return {
    state,
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      state.calls.push({ command, args });
      const handler = state.handlers.get(command);
      if (!handler) throw `${command} is not available yet.`;
      return handler(args);
    },
    listen: async (event: string, callback: () => void) => {
      state.listeners.set(event, [...(state.listeners.get(event) ?? []), callback]);
      return async () => {
        state.listeners.set(event, (state.listeners.get(event) ?? []).filter((c) => c !== callback));
      };
    },
    isDesktop: () => state.desktop,
    readStored: (key: string) => state.stored.get(key) ?? null,
    writeStored: (key: string, value: string) => void state.stored.set(key, value),
    closeCurrentWindow: async () => {
      state.closed += 1;
    },
    reset() {
      state.handlers.clear();
      state.listeners.clear();
      state.stored.clear();
      state.calls.length = 0;
      state.desktop = true;
      state.closed = 0;
    },
  };
}
