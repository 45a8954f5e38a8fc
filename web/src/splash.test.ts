import { describe, expect, it } from "vitest";
import page from "../index.html?raw";

// The entry page is served under a policy that admits inline styles only by
// the nonce the server writes in, and scripts only by hash.

describe("index.html", () => {
  it("carries the style nonce placeholder exactly once, on its style element", () => {
    expect(page.split("STYLE_NONCE_TOKEN").length - 1).toBe(1);
    expect(page).toMatch(/<style nonce="STYLE_NONCE_TOKEN">/);
    expect(page).not.toContain("SCRIPT_NONCE_TOKEN");
  });

  it("has no inline script and no style attributes", () => {
    const scripts = [...page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.length).toBeGreaterThan(0);
    for (const [, attributes, body] of scripts) {
      expect(attributes).toMatch(/\bsrc=/);
      expect(body?.trim()).toBe("");
    }
    expect(page).not.toMatch(/\sstyle=/);
  });

  it("hides the splash by a rule once the root has content", () => {
    expect(page).toContain("#root:not(:empty)+#kova-startup{display:none}");
    expect(page).toMatch(/<div id="root"><\/div>\s*<div id="kova-startup">/);
    expect(page).toContain("Opening your workspace…");
  });
});
