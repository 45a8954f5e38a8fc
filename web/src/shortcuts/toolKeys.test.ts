import { afterEach, describe, expect, it, vi } from "vitest";
import { isFreeKeyTarget, matchesShortcut } from "./keyTargets";
import { handleToolKey } from "./toolKeys";

afterEach(() => {
  document.body.innerHTML = "";
});

/** Dispatches a key press on `target` and hands the live event to `inspect`. */
function pressOn<T>(target: EventTarget, init: KeyboardEventInit, inspect: (event: KeyboardEvent) => T): T {
  let result!: T;
  const listener = (event: Event) => {
    result = inspect(event as KeyboardEvent);
  };
  target.addEventListener("keydown", listener);
  target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  target.removeEventListener("keydown", listener);
  return result;
}

const key = (letter: string): KeyboardEventInit => ({
  key: letter.toLowerCase(),
  code: /\d/.test(letter) ? `Digit${letter}` : `Key${letter.toUpperCase()}`,
});

describe("isFreeKeyTarget", () => {
  const cases: [string, string, string, boolean][] = [
    ["the page itself", "<div id=t tabindex=0></div>", "#t", true],
    ["a button", "<button id=t>Go</button>", "#t", true],
    ["a text input", "<input id=t>", "#t", false],
    ["a text area", "<textarea id=t></textarea>", "#t", false],
    ["a select", "<select id=t></select>", "#t", false],
    ["inside an editable element", "<div contenteditable=true><span id=t>x</span></div>", "#t", false],
    ["inside a text box", "<div role=textbox><span id=t>x</span></div>", "#t", false],
    ["inside a dialog", "<div role=dialog><button id=t>x</button></div>", "#t", false],
    ["inside an alert dialog", "<div role=alertdialog><button id=t>x</button></div>", "#t", false],
    ["with a modal dialog open elsewhere", "<div role=dialog aria-modal=true></div><button id=t>x</button>", "#t", false],
    ["with a dialog element open", "<dialog open></dialog><button id=t>x</button>", "#t", false],
    ["the canvas's tool radios", "<div class=excalidraw><input type=radio id=t></div>", "#t", true],
    ["a radio outside the canvas", "<input type=radio id=t>", "#t", false],
    [
      "the canvas's colour picker",
      '<div class=excalidraw><div role=dialog aria-modal=true data-prevent-outside-click><button id=t>x</button></div></div>',
      "#t",
      true,
    ],
    [
      "beside the colour rows of the canvas's properties panel",
      '<div class=excalidraw><div role=dialog aria-modal=true class=color-picker-container><button>x</button></div><div id=t tabindex=0></div></div>',
      "#t",
      true,
    ],
    ["with a modal dialog of the canvas open", '<div class=excalidraw><div role=dialog aria-modal=true class=Modal></div><div id=t tabindex=0></div></div>', "#t", false],
  ];
  it.each(cases)("%s → %s", (_, html, selector, free) => {
    document.body.innerHTML = html;
    const target = document.querySelector(selector)!;
    expect(pressOn(target, key("R"), (event) => isFreeKeyTarget(event))).toBe(free);
  });

  it("is not free once handled or while composing", () => {
    document.body.innerHTML = "<div id=t></div>";
    const target = document.querySelector("#t")!;
    expect(pressOn(target, { ...key("R"), isComposing: true }, isFreeKeyTarget)).toBe(false);
    const handled = pressOn(target, key("R"), (event) => {
      event.preventDefault();
      return isFreeKeyTarget(event);
    });
    expect(handled).toBe(false);
  });
});

describe("matchesShortcut", () => {
  it("matches the chord in force on a free target, never a repeat", () => {
    document.body.innerHTML = "<div id=t></div><input id=field>";
    const target = document.querySelector("#t")!;
    const settings = { shortcuts: { "pane.chat": "Alt+X" } };
    const altX = { key: "≈", code: "KeyX", altKey: true };
    expect(pressOn(target, altX, (event) => matchesShortcut(event, settings, "pane.chat"))).toBe(true);
    expect(pressOn(target, { key: "i", code: "KeyI", altKey: true }, (event) => matchesShortcut(event, settings, "pane.chat"))).toBe(false);
    expect(pressOn(target, { ...altX, repeat: true }, (event) => matchesShortcut(event, settings, "pane.chat"))).toBe(false);
    expect(pressOn(document.querySelector("#field")!, altX, (event) => matchesShortcut(event, settings, "pane.chat"))).toBe(false);
  });
});

describe("handleToolKey", () => {
  const rectangleOnG = { shortcuts: { "annotate.rectangle": "G" } };
  const cases: [string, object, KeyboardEventInit, boolean, boolean, string | null][] = [
    // settings, press, take defaults, handled, tool switched to
    ["defaults are left to the canvas", { shortcuts: {} }, key("R"), false, false, null],
    ["defaults taken when asked", { shortcuts: {} }, key("R"), true, true, "rectangle"],
    ["an alias taken when asked", { shortcuts: {} }, key("2"), true, true, "rectangle"],
    ["a second alias", { shortcuts: {} }, key("X"), true, true, "freedraw"],
    ["a reassigned tool's new key switches", rectangleOnG, key("G"), false, true, "rectangle"],
    ["its old default is swallowed", rectangleOnG, key("R"), false, true, null],
    ["its old alias is swallowed", rectangleOnG, key("2"), false, true, null],
    ["other tools' defaults still reach the canvas", rectangleOnG, key("V"), false, false, null],
    ["a modified press is not a tool key", rectangleOnG, { ...key("G"), shiftKey: true }, false, false, null],
    ["a tool moved to a modified chord", { shortcuts: { "draw.hand": "Alt+H" } }, { ...key("H"), altKey: true }, false, true, "hand"],
  ];
  it.each(cases)("%s", (_, settings, init, takeDefaults, handled, tool) => {
    document.body.innerHTML = "<div id=t></div>";
    const setTool = vi.fn();
    const outcome = pressOn(document.querySelector("#t")!, init, (event) => ({
      handled: handleToolKey(event, settings, setTool, takeDefaults),
      prevented: event.defaultPrevented,
    }));
    expect(outcome).toEqual({ handled, prevented: handled });
    if (tool) expect(setTool).toHaveBeenCalledWith(tool);
    else expect(setTool).not.toHaveBeenCalled();
  });

  it("takes a repeat without switching again, and leaves fields alone", () => {
    document.body.innerHTML = "<div id=t></div><input id=field>";
    const setTool = vi.fn();
    const settings = { shortcuts: { "annotate.rectangle": "G" } };
    const repeat = pressOn(document.querySelector("#t")!, { ...key("G"), repeat: true }, (event) =>
      handleToolKey(event, settings, setTool, false),
    );
    expect(repeat).toBe(true);
    expect(setTool).not.toHaveBeenCalled();
    const typed = pressOn(document.querySelector("#field")!, key("G"), (event) => handleToolKey(event, settings, setTool, false));
    expect(typed).toBe(false);
  });
});
