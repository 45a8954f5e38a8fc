// Small outline icons for shortcut rows and settings rows, drawn with the
// current text colour.

import type { ShortcutEntry } from "./catalog";

export type IconName =
  | "root"
  | "clipboard"
  | "chat"
  | "links"
  | "textbox"
  | "screenshot"
  | "draw"
  | "settings"
  | "mail"
  | "calculator"
  | "keyboard"
  | "caffeinate";

const PATHS: Record<IconName, string[]> = {
  root: ["M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h6v6h-6z"],
  clipboard: ["M9 5H7a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V7a2 2 0 0 0-2-2h-2", "M9 3h6v4H9z", "M9 12h6M9 16h4"],
  chat: ["M4 5h16v11H9l-5 4z", "M8 9.5h8M8 12.5h5"],
  links: ["M10 14a3.5 3.5 0 0 0 5 0l3-3a3.5 3.5 0 0 0-5-5l-.5.5", "M14 10a3.5 3.5 0 0 0-5 0l-3 3a3.5 3.5 0 0 0 5 5l.5-.5"],
  textbox: ["M4 6h16v12H4z", "M8 10h8M8 14h5"],
  screenshot: ["M4 8V6a2 2 0 0 1 2-2h2", "M16 4h2a2 2 0 0 1 2 2v2", "M20 16v2a2 2 0 0 1-2 2h-2", "M8 20H6a2 2 0 0 1-2-2v-2", "M9 12h6M12 9v6"],
  draw: ["M4 20l4-1 10.5-10.5a2.1 2.1 0 0 0-3-3L5 16z", "M13.5 7.5l3 3"],
  settings: ["M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z", "M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1"],
  mail: ["M4 6h16v12H4z", "M4 7l8 6 8-6"],
  calculator: ["M6 3h12v18H6z", "M9 7h6", "M9 12h.01M12 12h.01M15 12h.01M9 15h.01M12 15h.01M15 15h.01M9 18h.01M12 18h.01M15 18h.01"],
  keyboard: ["M3 7h18v10H3z", "M7 10h.01M10 10h.01M13 10h.01M16 10h.01", "M8 14h8"],
  caffeinate: ["M5 10h11v5a4 4 0 0 1-4 4H9a4 4 0 0 1-4-4z", "M16 11h1.5a2.5 2.5 0 0 1 0 5H16", "M8 3.5c-.8 1 .8 2-.2 3M11.5 3.5c-.8 1 .8 2-.2 3"],
};

/** The icon of a shortcut entry: its pane, the screenshot icon, its page, the pen for tool keys, else a keyboard. */
export function shortcutIcon(entry: ShortcutEntry): IconName {
  const known = (name: string | undefined): name is IconName => name !== undefined && name in PATHS;
  if (known(entry.pane)) return entry.pane;
  if (entry.id === "screenshotHotkey" || entry.id === "reopenScreenshotHotkey") return "screenshot";
  if (entry.global === "workspace") return "mail";
  if (known(entry.global)) return entry.global;
  if (entry.scope) return "draw";
  return "keyboard";
}

export function ShortcutIcon({ name, className }: { name: IconName; className?: string }) {
  return (
    <svg
      className={["kova-icon", className].filter(Boolean).join(" ")}
      viewBox="0 0 24 24"
      width="18"
      height="18"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {PATHS[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
