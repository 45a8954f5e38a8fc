// The welcome view's one link to the desktop shell. A small stand-in for the
// shell's shared page-side client: commands go out as POST requests to
// ipc://localhost/<command>. It gives way to the shared client once that is
// in place.

export type Unlisten = () => Promise<void>;

declare global {
  interface Window {
    __KOVA_DESKTOP__?: unknown;
  }
}

export function isDesktop(): boolean {
  return typeof window !== "undefined" && Boolean(window.__KOVA_DESKTOP__);
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: "POST",
    body: JSON.stringify(args),
    headers: { "Content-Type": "application/json" },
  });
  const body: unknown = await response.json();
  if (!response.ok) throw body;
  return body as T;
}

// Events reach pages through the shared client only; until then the view
// refreshes on focus and after its own actions.
export async function listen<T = unknown>(
  _event: string,
  _handler: (message: { event: string; id: number; payload: T }) => void,
): Promise<Unlisten> {
  return async () => {};
}

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A page without storage keeps the step in the core only.
  }
}
