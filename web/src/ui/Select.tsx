// A drop-down drawn in the page: its list opens below (or above) the button
// and is kept inside the window, which a system pop-up is not.

import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { buttonClass } from "./Button";
import "./ui.css";

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

export interface SelectProps<T extends string> {
  label: string;
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
  className?: string;
}

const MARGIN = 8;

/** Where the list goes: below the button when it fits, else above, always inside the window. */
export function menuPlace(anchor: { left: number; top: number; bottom: number; width: number }, list: { width: number; height: number }, view: { width: number; height: number }) {
  const width = Math.min(Math.max(list.width, anchor.width), view.width - 2 * MARGIN);
  const left = Math.max(MARGIN, Math.min(anchor.left, view.width - MARGIN - width));
  const below = view.height - MARGIN - anchor.bottom - 4;
  const above = anchor.top - MARGIN - 4;
  const downward = list.height <= below || below >= above;
  const maxHeight = Math.max(40, downward ? below : above);
  const height = Math.min(list.height, maxHeight);
  const top = downward ? anchor.bottom + 4 : anchor.top - 4 - height;
  return { left, top, minWidth: width, maxHeight };
}

export function Select<T extends string>({ label, value, options, onChange, disabled = false, className }: SelectProps<T>) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [place, setPlace] = useState<ReturnType<typeof menuPlace> | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const id = useId();
  const chosen = Math.max(0, options.findIndex((option) => option.value === value));

  useLayoutEffect(() => {
    if (!open || !button.current || !list.current) return;
    const box = button.current.getBoundingClientRect();
    setPlace(menuPlace(box, { width: list.current.scrollWidth, height: list.current.scrollHeight }, { width: window.innerWidth, height: window.innerHeight }));
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const pressOutside = (event: MouseEvent) => {
      const node = event.target as Node;
      if (!button.current?.contains(node) && !list.current?.contains(node)) setOpen(false);
    };
    const close = () => setOpen(false);
    document.addEventListener("mousedown", pressOutside, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", pressOutside, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
    };
  }, [open]);

  const show = () => {
    setActive(chosen);
    setPlace(null);
    setOpen(true);
  };
  const pick = (index: number) => {
    const option = options[index];
    setOpen(false);
    button.current?.focus();
    if (option && option.value !== value) onChange(option.value);
  };

  const keys = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!open) {
      if (event.key === "ArrowDown" || event.key === "ArrowUp" || event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        event.stopPropagation();
        show();
      }
      return;
    }
    const last = options.length - 1;
    const moves: Record<string, number> = { ArrowDown: Math.min(last, active + 1), ArrowUp: Math.max(0, active - 1), Home: 0, End: last };
    if (event.key in moves) setActive(moves[event.key]!);
    else if (event.key === "Enter" || event.key === " ") pick(active);
    else if (event.key === "Escape" || event.key === "Tab") setOpen(false);
    else return;
    if (event.key !== "Tab") {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  return (
    <span className={["ui-select", className].filter(Boolean).join(" ")}>
      <button
        ref={button}
        type="button"
        role="combobox"
        className={buttonClass("normal", false, "ui-select-button")}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        aria-activedescendant={open ? `${id}-${active}` : undefined}
        disabled={disabled}
        onClick={() => (open ? setOpen(false) : show())}
        onKeyDown={keys}
      >
        <span className="ui-select-value">{options[chosen]?.label ?? ""}</span>
      </button>
      {open && (
        <ul
          ref={list}
          id={id}
          role="listbox"
          aria-label={label}
          className="ui-menu"
          style={place ? { left: place.left, top: place.top, minWidth: place.minWidth, maxHeight: place.maxHeight } : { visibility: "hidden" }}
        >
          {options.map((option, index) => (
            <li
              key={option.value}
              id={`${id}-${index}`}
              role="option"
              aria-selected={index === chosen}
              className={index === active ? "is-active" : undefined}
              onMouseEnter={() => setActive(index)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pick(index)}
            >
              {option.label}
            </li>
          ))}
        </ul>
      )}
    </span>
  );
}
