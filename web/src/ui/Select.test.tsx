import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { menuPlace, Select } from "./Select";

describe("where a drop-down's list goes", () => {
  const view = { width: 400, height: 300 };
  it.each([
    // anchor, list → left, top, maxHeight
    ["below when it fits", { left: 20, top: 40, bottom: 70, width: 120 }, { width: 160, height: 100 }, { left: 20, top: 74, maxHeight: 218 }],
    ["above when there is more room there", { left: 20, top: 250, bottom: 280, width: 120 }, { width: 160, height: 100 }, { left: 20, top: 146, maxHeight: 238 }],
    ["pulled left to stay inside the window", { left: 330, top: 40, bottom: 70, width: 60 }, { width: 160, height: 100 }, { left: 232, top: 74, maxHeight: 218 }],
    ["never wider than the window", { left: 0, top: 40, bottom: 70, width: 60 }, { width: 900, height: 100 }, { left: 8, top: 74, maxHeight: 218 }],
  ])("%s", (_, anchor, list, expected) => {
    const place = menuPlace(anchor, list, view);
    expect({ left: place.left, top: place.top, maxHeight: place.maxHeight }).toEqual(expected);
    expect(place.left + place.minWidth).toBeLessThanOrEqual(view.width - 8);
  });
});

function Sizes({ onChange }: { onChange: (value: string) => void }) {
  const [value, setValue] = useState("24");
  const options = ["20", "24", "32"].map((size) => ({ value: size, label: `${size} pt` }));
  return (
    <Select
      label="Text size"
      value={value}
      options={options}
      onChange={(next) => {
        setValue(next);
        onChange(next);
      }}
    />
  );
}

describe("a drop-down", () => {
  it("opens at the chosen option, moves with the arrows, picks with Enter and returns the focus", () => {
    const onChange = vi.fn();
    render(<Sizes onChange={onChange} />);
    const button = screen.getByRole("combobox", { name: "Text size" });
    expect(button).toHaveTextContent("24 pt");
    button.focus();
    fireEvent.keyDown(button, { key: "ArrowDown" });
    expect(button).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("option", { name: "24 pt" })).toHaveAttribute("aria-selected", "true");
    expect(button.getAttribute("aria-activedescendant")).toBe(screen.getByRole("option", { name: "24 pt" }).id);
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(button, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("32");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button).toHaveTextContent("32 pt");
    expect(button).toHaveFocus();
  });

  it("closes on Escape without a change, and on a press outside", () => {
    const onChange = vi.fn();
    render(<Sizes onChange={onChange} />);
    const button = screen.getByRole("combobox", { name: "Text size" });
    fireEvent.click(button);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    fireEvent(button, escape);
    document.removeEventListener("keydown", outside);
    expect(screen.queryByRole("listbox")).toBeNull();
    // Escape closed the list only; the window did not see it.
    expect(outside).not.toHaveBeenCalled();
    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});
