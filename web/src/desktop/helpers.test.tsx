import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { assetUrl } from "./assets";
import { loadModule } from "./loadModule";
import { Skeleton } from "./Skeleton";
import { readStored, writeStored } from "./storage";

describe("stored values", () => {
  afterEach(() => vi.restoreAllMocks());

  it("read and write local storage", () => {
    writeStored("kova-local-ai-port", "11500");
    expect(readStored("kova-local-ai-port")).toBe("11500");
    expect(readStored("kova-missing")).toBeNull();
  });

  it("never fail when storage throws", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStored("kova-desktop-welcome")).toBeNull();
    expect(() => writeStored("kova-desktop-welcome", "complete")).not.toThrow();
  });
});

describe("assetUrl", () => {
  it("encodes the whole path", () => {
    expect(assetUrl("/home/me/.local/share/a b/c#1.png")).toBe("asset://localhost/%2Fhome%2Fme%2F.local%2Fshare%2Fa%20b%2Fc%231.png");
  });
});

describe("loadModule", () => {
  it("adds each missing sheet, waits for it, then imports", async () => {
    const importer = vi.fn(async () => "module");
    const loading = loadModule(importer, ["/assets/view.css"]);
    const link = document.querySelector<HTMLLinkElement>('link[href="/assets/view.css"]')!;
    expect(importer).not.toHaveBeenCalled();
    link.dispatchEvent(new Event("load"));
    await expect(loading).resolves.toBe("module");
    // Already on the page: not added again.
    await loadModule(importer, ["/assets/view.css"]);
    expect(document.querySelectorAll('link[href="/assets/view.css"]')).toHaveLength(1);
  });

  it("rejects when a sheet fails to load", async () => {
    const loading = loadModule(async () => "never", ["/assets/broken.css"]);
    document.querySelector('link[href="/assets/broken.css"]')!.dispatchEvent(new Event("error"));
    await expect(loading).rejects.toThrow("Unable to preload CSS for /assets/broken.css");
  });
});

describe("Skeleton", () => {
  it("renders a labelled status block with its bars", () => {
    const { container } = render(<Skeleton label="Loading downloads" variant="list" rows={4} className="extra" />);
    const block = screen.getByRole("status");
    expect(block).toHaveClass("kova-skeleton", "kova-skeleton-list", "extra");
    expect(block).toHaveAttribute("aria-live", "polite");
    expect(screen.getByText("Loading downloads")).toHaveClass("kova-sr-only");
    expect(container.querySelectorAll(".kova-skeleton-bar")).toHaveLength(4);
  });

  it("defaults to three lines", () => {
    const { container } = render(<Skeleton label="Loading" />);
    expect(container.querySelector(".kova-skeleton")).toHaveClass("kova-skeleton-lines");
    expect(container.querySelectorAll(".kova-skeleton-bar")).toHaveLength(3);
  });
});
