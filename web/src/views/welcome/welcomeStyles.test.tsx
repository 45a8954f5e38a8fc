import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import page from "../../../index.html?raw";
import { Skeleton } from "../../desktop/Skeleton";
import skeletonSheet from "../../desktop/skeleton.css?raw";
import paletteSheet from "../../ui/palette.css?raw";
import shellSheet from "../../shell/shell.css?raw";
import { SignInArt } from "./SignInArt";
import welcomeSheet from "./welcome.css?raw";

// The sheets as the page gets them, with the system's appearance and motion
// settings chosen by rewriting their media queries (the test DOM applies
// plain rules and "screen" blocks only).

const core = vi.hoisted(() => ({
  state: { status: "connected" },
}));
vi.mock("./core", async () => ({
  invoke: async (command: string) => (command === "welcome_session_status" ? core.state.status : null),
  listen: async () => async () => {},
  isDesktop: () => true,
  readStored: () => null,
  writeStored: () => {},
  errorText: (await import("../../desktop/errorText")).errorText,
}));

import { WelcomeTour } from "./WelcomeTour";

const pageStyle = /<style nonce="STYLE_NONCE_TOKEN">([\s\S]*?)<\/style>/.exec(page)![1]!;
const splashMarkup = /<div id="kova-startup">[\s\S]*?<\/span>\s*<\/div>/.exec(page)![0];

interface Appearance {
  dark: boolean;
  reducedMotion: boolean;
}

function applySheets({ dark, reducedMotion }: Appearance) {
  const choose = (text: string) =>
    text
      .replace(/@media\s*\(prefers-color-scheme:\s*dark\)/g, dark ? "@media screen" : "@media print")
      .replace(/@media\s*\(prefers-reduced-motion:\s*reduce\)/g, reducedMotion ? "@media screen" : "@media print");
  for (const text of [pageStyle, skeletonSheet, paletteSheet, shellSheet, welcomeSheet]) {
    const style = document.createElement("style");
    style.textContent = choose(text);
    document.head.append(style);
  }
}

afterEach(() => document.head.querySelectorAll("style").forEach((style) => style.remove()));

/** A property's value with var() references followed up the element's ancestors. */
function resolved(element: Element, property: string): string {
  let value = getComputedStyle(element).getPropertyValue(property).trim();
  for (let depth = 0; depth < 10; depth++) {
    const reference = /^var\((--[\w-]+)\)$/.exec(value);
    if (!reference) return value;
    value = "";
    for (let node: Element | null = element; node && !value; node = node.parentElement) {
      value = getComputedStyle(node).getPropertyValue(reference[1]!).trim();
    }
  }
  return value;
}

const PALETTES = {
  light: {
    "--tour-bg": "#fff7e7",
    "--tour-text": "#23392c",
    "--tour-muted": "#4b574a",
    "--tour-accent": "#154e38",
    "--tour-button-ink": "#fffaf0",
    "--tour-field": "#fffaf0",
    "--tour-hover": "#e8eddf",
    "--tour-border": "#c6c4b1",
    "--tour-focus": "#547461",
    "--tour-error": "#8e382b",
  },
  dark: {
    "--tour-bg": "#14221c",
    "--tour-text": "#f3f1df",
    "--tour-muted": "#bfccbf",
    "--tour-accent": "#a8d7b7",
    "--tour-button-ink": "#10291c",
    "--tour-field": "#1e3027",
    "--tour-hover": "#2b4235",
    "--tour-border": "#536657",
    "--tour-focus": "#98bc9e",
    "--tour-error": "#ffb8a6",
  },
};

beforeEach(() => {
  core.state.status = "connected";
});

describe("the tour palette", () => {
  it.each(["light", "dark"] as const)("follows the %s appearance, with primary buttons filled by the accent", async (scheme) => {
    applySheets({ dark: scheme === "dark", reducedMotion: false });
    const palette = PALETTES[scheme];
    const { container, findByRole, getByRole } = render(<WelcomeTour initialStep={3} stepChosen />);
    await findByRole("heading", { name: "You’re signed in" });
    const tour = container.querySelector(".strata-tour")!;
    for (const [name, value] of Object.entries(palette)) expect(resolved(tour, name), name).toBe(value);
    expect(resolved(tour, "background-color")).toBe(palette["--tour-bg"]);
    expect(resolved(tour, "color")).toBe(palette["--tour-text"]);

    const primary = getByRole("button", { name: "Open workspace" });
    expect(primary).toHaveClass("primary");
    expect(resolved(primary, "background-color")).toBe(palette["--tour-accent"]);
    expect(resolved(primary, "color")).toBe(palette["--tour-button-ink"]);
    const plain = getByRole("button", { name: "Open source" });
    expect(resolved(plain, "background-color")).toBe(palette["--tour-field"]);
  });
});

describe("reduced motion", () => {
  const moving = (element: Element) => {
    const style = getComputedStyle(element);
    return [style.animation, style.animationName, style.transition, style.transitionProperty].some(
      (value) => value !== "" && value !== "none",
    );
  };

  function renderAnimatedParts() {
    document.body.insertAdjacentHTML("beforeend", splashMarkup);
    const { container } = render(
      <>
        <SignInArt complete={false} />
        <SignInArt complete />
        <Skeleton label="Loading" />
      </>,
    );
    return [...container.querySelectorAll("*"), ...document.querySelectorAll("#kova-startup *")];
  }

  afterEach(() => document.getElementById("kova-startup")?.remove());

  it("stops every animation and transition of the splash, the tour art and the skeleton", () => {
    applySheets({ dark: false, reducedMotion: false });
    const elements = renderAnimatedParts();
    const animated = elements.filter(moving).map((element) => element.getAttribute("class") ?? element.tagName);
    expect(animated).toEqual(
      expect.arrayContaining(["welcome-art", "welcome-art welcome-art-complete", "kova-skeleton kova-skeleton-lines", "svg"]),
    );
  });

  it.each([false, true])("leaves nothing moving (dark appearance: %s)", (dark) => {
    applySheets({ dark, reducedMotion: true });
    const still = renderAnimatedParts().filter(moving);
    expect(still.map((element) => element.getAttribute("class") ?? element.tagName)).toEqual([]);
  });

  it("keeps the art upright under the pointer", () => {
    const matchMedia = vi.fn((query: string) => ({ matches: query.includes("reduced-motion") }) as MediaQueryList);
    vi.stubGlobal("matchMedia", matchMedia);
    const { container } = render(<SignInArt complete={false} />);
    const art = container.querySelector<HTMLElement>(".welcome-art")!;
    art.getBoundingClientRect = () => ({ left: 0, width: 200, top: 0, height: 100 }) as DOMRect;
    const move = (clientX: number) => art.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX, pointerType: "mouse" }));

    move(200);
    expect(art.style.transform).toBe("");
    matchMedia.mockImplementation(() => ({ matches: false }) as MediaQueryList);
    move(200);
    expect(art.style.transform).toBe("rotate(1.5deg)");
    vi.unstubAllGlobals();
  });
});
