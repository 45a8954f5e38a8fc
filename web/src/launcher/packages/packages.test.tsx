import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { clear, createStore, get } from "idb-keyval";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The canvas itself needs a real browser; this stand-in shows what Draw
// hands it and reports changes the way the canvas does.
const canvasProps = vi.hoisted(() => ({ current: null as null | Record<string, unknown> }));
vi.mock("../../capture/DrawCanvas", () => ({
  DrawCanvas: (props: Record<string, unknown>) => {
    canvasProps.current = props;
    return <div data-testid="canvas" />;
  },
}));

// The canvas library needs a real browser; what Draw uses of it, by its documented behaviour.
vi.mock("@excalidraw/excalidraw", () => ({
  getSceneVersion: (elements: { version: number }[]) => elements.reduce((sum, element) => sum + element.version, 0),
  mergeLibraryItems: (a: { id: string }[], b: { id: string }[]) => [...a, ...b.filter((item) => !a.some((known) => known.id === item.id))],
  exportToBlob: async () => new Blob(["png"], { type: "image/png" }),
  convertToExcalidrawElements: (skeletons: object[]) => skeletons.map((skeleton, index) => ({ id: `e${index}`, version: 1, ...skeleton })),
}));

import { documentKey, writeDocument } from "./documentStore";
import { DrawPackage, canvasSignature } from "./DrawPackage";
import { PackageProvider, usePackage, type PackageHost } from "./PackageHost";
import { STARTER_SHAPES, withStarterShapes } from "./starterLibrary";
import { TextboxPackage, wordCount } from "./TextboxPackage";

const documents = createStore("kova.packages", "documents");

function hostFor(id: PackageHost["id"], overrides: Partial<PackageHost> = {}): PackageHost {
  return {
    id,
    shortcuts: {},
    backToApps: vi.fn(),
    openScreenshotSettings: vi.fn(),
    account: null,
    theme: "dark",
    copyText: vi.fn(async () => undefined),
    askAI: vi.fn(async () => undefined),
    ...overrides,
  };
}

function withHost(host: PackageHost, child: ReactNode) {
  return <PackageProvider host={host}>{child}</PackageProvider>;
}

beforeEach(async () => {
  // Each test starts with no saved documents and no canvas.
  await clear(documents);
  canvasProps.current = null;
});

describe("host", () => {
  it("refuses use outside a package host", () => {
    const Probe = () => {
      usePackage();
      return null;
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("A launcher package needs a PackageProvider.");
  });
});

describe("document store", () => {
  it("keeps documents under the JSON of package and name, writes of one key in order", async () => {
    const writes = [1, 2, 3, 4, 5].map((n) => writeDocument("textbox", "document", { text: "x".repeat(n), size: 32 }));
    await Promise.all(writes);
    expect(documentKey("textbox", "document")).toBe('["textbox","document"]');
    expect(await get('["textbox","document"]', documents)).toEqual({ text: "xxxxx", size: 32 });
  });
});

describe("Textbox", () => {
  const area = () => screen.getByRole("textbox", { name: "Write anything" });

  it("opens empty, saves every change and finds the text again after a reload", async () => {
    render(withHost(hostFor("textbox"), <TextboxPackage />));
    expect(screen.getByText("Opening saved text…")).toBeInTheDocument();
    await waitFor(() => expect(area()).toHaveFocus());
    expect(screen.getByRole("button", { name: "Copy" })).toBeDisabled();
    for (const text of ["M", "Me", "Meet", "Meeting at 3"]) fireEvent.change(area(), { target: { value: text } });
    expect(screen.getByText("Saving…")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText("Saved on this Mac")).toBeInTheDocument());
    fireEvent.click(screen.getByRole("combobox", { name: "Text size" }));
    fireEvent.click(screen.getByRole("option", { name: "56" }));
    await waitFor(() => expect(screen.getByText("Saved on this Mac")).toBeInTheDocument());
    expect(screen.getByText("3 words · 12 characters")).toBeInTheDocument();

    cleanup();
    render(withHost(hostFor("textbox"), <TextboxPackage />));
    await waitFor(() => expect(area()).toHaveValue("Meeting at 3"));
    expect(area()).toHaveStyle({ fontSize: "56px" });
  });

  it("copies and asks AI with the text; a refusal shows as an alert", async () => {
    await writeDocument("textbox", "document", { text: "Draft the memo", size: 32 });
    const host = hostFor("textbox", { askAI: vi.fn(async () => Promise.reject("There is an unsent AI draft. Send or clear it in AI before adding this work.")) });
    render(withHost(host, <TextboxPackage />));
    await waitFor(() => expect(area()).toHaveValue("Draft the memo"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(host.copyText).toHaveBeenCalledWith("Draft the memo");
    expect(screen.getByText("Copied")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Ask AI ↗" })));
    expect(host.askAI).toHaveBeenCalledWith({ text: "Draft the memo" });
    expect(screen.getByRole("alert")).toHaveTextContent("There is an unsent AI draft.");
  });

  it.each([
    ["", 0],
    ["one", 1],
    ["  two\n words\t", 2],
  ])("counts the words of %j as %i", (text, count) => {
    expect(wordCount(text)).toBe(count);
  });
});

describe("Draw", () => {
  const element = (id: string, version: number, extra: object = {}) => ({ id, version, isDeleted: false, type: "rectangle", ...extra });

  it("saves the scene only when drawing or view changes, and opens it again after a reload", async () => {
    render(withHost(hostFor("draw"), <DrawPackage />));
    await waitFor(() => expect(canvasProps.current).not.toBeNull());
    const first = canvasProps.current!;
    const initial = first.initialData as { appState: Record<string, unknown>; libraryItems: { name: string }[] };
    expect(initial.appState).toMatchObject({ viewBackgroundColor: "#ffffff", currentItemStrokeColor: "#1971c2", currentItemBackgroundColor: "transparent" });
    expect(initial.libraryItems.map((item) => item.name)).toEqual(STARTER_SHAPES.map((shape) => shape.name));

    const onChange = first.onChange as (elements: unknown[], appState: object, files: object) => void;
    const view = { viewBackgroundColor: "#ffffff", scrollX: 0, scrollY: 0, zoom: { value: 1 }, selectedElementIds: {} };
    act(() => onChange([element("a", 3)], view, {}));
    await waitFor(() => expect(screen.getByText("Saved on this Mac")).toBeInTheDocument());
    // Panning is saved: the scroll position is part of what is kept.
    act(() => onChange([element("a", 3)], { ...view, scrollX: 120 }, {}));
    await waitFor(async () => expect((await get('["draw","canvas"]', documents)) as { appState: object }).toMatchObject({ appState: { scrollX: 120 } }));

    cleanup();
    canvasProps.current = null;
    render(withHost(hostFor("draw"), <DrawPackage />));
    await waitFor(() => expect(canvasProps.current).not.toBeNull());
    const reopened = canvasProps.current!.initialData as { elements: { id: string }[]; appState: Record<string, unknown> };
    expect(reopened.elements.map((item) => item.id)).toEqual(["a"]);
    expect(reopened.appState.scrollX).toBe(120);
  });

  it("keeps a saved library, and an empty canvas cannot be sent to AI", async () => {
    await writeDocument("draw", "library", [{ id: "mine", name: "Mine", status: "unpublished", created: 1, elements: [] }]);
    render(withHost(hostFor("draw"), <DrawPackage />));
    await waitFor(() => expect(canvasProps.current).not.toBeNull());
    expect((canvasProps.current!.initialData as { libraryItems: { id: string }[] }).libraryItems.map((item) => item.id)).toEqual(["mine"]);
    expect(screen.getByRole("button", { name: "Ask AI ↗" })).toBeDisabled();
  });

  it("selecting an element changes nothing that is saved; a new version or a file does", () => {
    const view = { viewBackgroundColor: "#fff", scrollX: 0, scrollY: 0, zoom: { value: 1 } };
    const base = canvasSignature([element("a", 2)] as never, view as never, {});
    expect(canvasSignature([element("a", 2)] as never, { ...view, selectedElementIds: { a: true } } as never, {})).toBe(base);
    expect(canvasSignature([element("a", 3)] as never, view as never, {})).not.toBe(base);
    expect(canvasSignature([element("a", 2)] as never, view as never, { f1: {} } as never)).not.toBe(base);
  });

  it("adding starter shapes to a library that has them all changes only the order", () => {
    const starters = STARTER_SHAPES.map((shape) => ({ id: shape.id, name: shape.name, status: "published" as const, created: 0, elements: [] }));
    const mine = { id: "mine", name: "Mine", status: "unpublished" as const, created: 1, elements: [] };
    const shuffled = [mine, ...[...starters].reverse()];
    const merge = (a: readonly object[], b: readonly object[]) => [...a, ...b] as never;
    const result = withStarterShapes(shuffled, starters, merge);
    expect(result.map((item) => item.id)).toEqual([...starters.map((item) => item.id), "mine"]);
    expect(new Set(result)).toEqual(new Set(shuffled));
  });
});
