// The drawing canvas both Draw and the capture editor use: the library's
// canvas with the application's fixed options, and the toolbar relabelled
// for tool keys the user reassigned.

import { Excalidraw, MainMenu } from "@excalidraw/excalidraw";
import type { ExcalidrawProps } from "@excalidraw/excalidraw/types";
import { useEffect, useRef } from "react";
import { chordAria, chordFor, chordLabel, SHORTCUT_CATALOG, sameChord, type ShortcutChoices } from "../shortcuts";

export interface DrawCanvasProps extends ExcalidrawProps {
  annotation?: boolean;
  shortcuts?: ShortcutChoices | null;
}

interface Patched {
  label: HTMLElement;
  input: HTMLElement;
  title: string | null;
  keyshortcuts: string | null;
  ariaLabel: string | null;
  badge: string | null;
}

/** The tool entries whose key differs from their default. */
function reassigned(shortcuts: ShortcutChoices | null | undefined) {
  return SHORTCUT_CATALOG.filter((entry) => entry.tool && !sameChord(chordFor(shortcuts, entry.id), entry.default));
}

function restore(patched: Map<string, Patched>) {
  for (const saved of patched.values()) {
    const set = (element: HTMLElement, name: string, value: string | null) =>
      value === null ? element.removeAttribute(name) : element.setAttribute(name, value);
    set(saved.label, "title", saved.title);
    set(saved.input, "aria-keyshortcuts", saved.keyshortcuts);
    set(saved.input, "aria-label", saved.ariaLabel);
    const badge = saved.label.querySelector(".ToolIcon__keybinding");
    if (badge && saved.badge !== null) badge.textContent = saved.badge;
  }
  patched.clear();
}

export function DrawCanvas({ annotation = false, shortcuts, onChange, ...rest }: DrawCanvasProps) {
  const host = useRef<HTMLDivElement>(null);
  const patched = useRef(new Map<string, Patched>());
  const entries = reassigned(shortcuts);
  const signature = entries.map((entry) => `${entry.id}=${chordFor(shortcuts, entry.id)}`).join(",");

  const relabel = () => {
    const root = host.current;
    if (!root) return;
    for (const entry of entries) {
      const known = patched.current.get(entry.id);
      if (known && root.contains(known.input)) continue;
      const input = root.querySelector<HTMLElement>(`[data-testid="toolbar-${entry.tool}"]`);
      const label = input?.closest("label");
      if (!input || !label) continue;
      const badge = label.querySelector(".ToolIcon__keybinding");
      patched.current.set(entry.id, {
        label,
        input,
        title: label.getAttribute("title"),
        keyshortcuts: input.getAttribute("aria-keyshortcuts"),
        ariaLabel: input.getAttribute("aria-label"),
        badge: badge ? badge.textContent : null,
      });
      const chord = chordFor(shortcuts, entry.id);
      const name = (input.getAttribute("aria-label") ?? "").split(" — ")[0] || entry.label;
      label.setAttribute("title", chord ? `${name} — ${chordLabel(chord, "window")}` : name);
      input.setAttribute("aria-label", name);
      const aria = chordAria(chord, "window");
      if (aria) input.setAttribute("aria-keyshortcuts", aria);
      else input.removeAttribute("aria-keyshortcuts");
      if (badge) badge.textContent = chord.length === 1 ? chord : "";
    }
  };
  const relabelRef = useRef(relabel);
  relabelRef.current = relabel;

  useEffect(() => {
    relabelRef.current();
    const saved = patched.current;
    return () => restore(saved);
  }, [signature]);

  return (
    <div
      className="package-canvas"
      ref={host}
      onPointerOver={() => relabelRef.current()}
      onFocus={() => relabelRef.current()}
    >
      <Excalidraw
        theme="light"
        autoFocus
        handleKeyboardGlobally={false}
        validateEmbeddable={false}
        UIOptions={{
          canvasActions: { loadScene: false, saveToActiveFile: false, export: false, saveAsImage: false, toggleTheme: false },
        }}
        onChange={(elements, appState, files) => {
          relabelRef.current();
          onChange?.(elements, appState, files);
        }}
        {...rest}
      >
        <MainMenu>
          {!annotation && (
            <>
              <MainMenu.DefaultItems.ClearCanvas />
              <MainMenu.DefaultItems.ChangeCanvasBackground />
            </>
          )}
        </MainMenu>
      </Excalidraw>
    </div>
  );
}
