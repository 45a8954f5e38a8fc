// The menu of the side panel and its widgets: opens under its anchor (or
// at the pointer), stays inside the window, moves with the arrows and
// closes on Escape, a press outside or focus leaving it.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";

export interface MenuAction {
  label: string;
  /** A radio item: checked or not. */
  checked?: boolean;
  run: () => void;
}

export interface MenuRequest {
  anchor: HTMLElement;
  /** A right-click's pointer position. */
  at?: { x: number; y: number };
}

export interface ActionMenuProps extends MenuRequest {
  label: string;
  actions: readonly MenuAction[];
  onClose: () => void;
}

const MARGIN = 4;

export function ActionMenu({ anchor, at, label, actions, onClose }: ActionMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number }>({ left: -9999, top: -9999 });

  useLayoutEffect(() => {
    const position = () => {
      const box = anchor.getBoundingClientRect();
      const size = menu.current?.getBoundingClientRect();
      const width = size?.width ?? 0;
      const height = size?.height ?? 0;
      const left = at ? at.x : box.left;
      const top = at ? at.y : box.bottom + 2;
      setPlace({
        left: Math.max(MARGIN, Math.min(left, window.innerWidth - width - MARGIN)),
        top: Math.max(MARGIN, Math.min(top, window.innerHeight - height - MARGIN)),
      });
    };
    position();
    window.addEventListener("resize", position);
    window.addEventListener("scroll", position, true);
    return () => {
      window.removeEventListener("resize", position);
      window.removeEventListener("scroll", position, true);
    };
  }, [anchor, at]);

  useEffect(() => {
    menu.current?.querySelector<HTMLButtonElement>("button")?.focus();
    const pressOutside = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener("mousedown", pressOutside, true);
    return () => document.removeEventListener("mousedown", pressOutside, true);
  }, [anchor, onClose]);

  const close = () => {
    onClose();
    anchor.focus();
  };

  function keys(event: KeyboardEvent<HTMLDivElement>) {
    const items = [...(menu.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    if (event.key === "ArrowDown") next = (at + 1) % items.length;
    else if (event.key === "ArrowUp") next = (at - 1 + items.length) % items.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = items.length - 1;
    if (next === null || items.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    items[next]!.focus();
  }

  return (
    <div
      className="panel-menu"
      role="menu"
      aria-label={label}
      ref={menu}
      style={{ left: place.left, top: place.top }}
      onKeyDown={keys}
      onBlur={(event) => {
        if (!menu.current?.contains(event.relatedTarget as Node | null)) onClose();
      }}
    >
      <p className="panel-menu-label" aria-hidden="true">
        {label}
      </p>
      {actions.map((action) => (
        <button
          key={action.label}
          type="button"
          role={action.checked === undefined ? "menuitem" : "menuitemradio"}
          aria-checked={action.checked}
          onClick={() => {
            close();
            action.run();
          }}
        >
          <span className="panel-menu-check" aria-hidden="true">
            {action.checked ? "✓" : ""}
          </span>
          {action.label}
        </button>
      ))}
    </div>
  );
}
