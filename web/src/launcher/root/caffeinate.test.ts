import { describe, expect, it } from "vitest";
import { CAFFEINATE_HINT, caffeinateRow, readDuration, refreshDelay, stateFromAnswer } from "./caffeinate";

describe("Caffeinate durations", () => {
  it.each([
    ["caffeinate 2h", 7200, "2 hours"],
    ["caffeinate 30m", 1800, "30 minutes"],
    ["Caffeinate for 1 hour", 3600, "1 hour"],
    ["coffee 45 secs", 45, "45 seconds"],
    ["keep awake 1m", 60, "1 minute"],
    ["caffeine 90 mins", 5400, "90 minutes"],
    ["prevent sleep for 3 hrs", 10800, "3 hours"],
    ["caffeinate 4294967295s", 4294967295, "4294967295 seconds"],
  ])("%s starts for %i seconds", (query, seconds, label) => {
    expect(readDuration(query)).toEqual({ kind: "duration", seconds, label });
    const row = caffeinateRow(query, { known: false });
    expect(row.name).toBe(`Caffeinate for ${label}`);
    expect(row.request).toEqual({ action: "start", seconds });
  });

  it.each(["caffeinate 0m", "caffeinate 4294967296s", "caffeinate for", "caffeinate 2 days", "caffeinate -5m", "caffeinate .5h"])(
    "%s only shows the hint",
    (query) => {
      const row = caffeinateRow(query, { known: true, on: false });
      expect(row).toEqual({ name: "Caffeinate for…", detail: CAFFEINATE_HINT, keywords: [query], request: null });
    },
  );

  it.each(["caffeinate", "caffeinate now", "caffeinated 2h", "coffee"])("%s is no duration", (query) => {
    expect(readDuration(query)).toBeNull();
  });
});

describe("the Caffeinate row by state", () => {
  it("offers a status check, a start or a stop", () => {
    expect(caffeinateRow("", { known: false })).toMatchObject({ name: "Check Caffeinate Status", request: { action: "status" } });
    expect(caffeinateRow("", { known: true, on: false })).toMatchObject({ name: "Caffeinate", request: { action: "start", seconds: 0 } });
    const on = caffeinateRow("", { known: true, on: true, endsAt: null });
    expect(on).toMatchObject({ name: "Decaffeinate", detail: "Keeping awake until stopped", request: { action: "stop" } });
    expect(on.keywords).toContain("stop caffeinate");
  });

  it("names the end time, with the day when it is not today", () => {
    const now = new Date(2026, 0, 5, 9, 0);
    const later = caffeinateRow("", { known: true, on: true, endsAt: new Date(2026, 0, 5, 11, 5).getTime() }, now);
    expect(later.detail).toMatch(/^Keeping awake until 11:05/);
    const tomorrow = caffeinateRow("", { known: true, on: true, endsAt: new Date(2026, 0, 6, 11, 5).getTime() }, now);
    expect(tomorrow.detail).toMatch(/^Keeping awake until Jan 6.* 11:05/);
  });

  it("reads answers and times the next read within bounds", () => {
    expect(stateFromAnswer(null)).toEqual({ known: true, on: false });
    expect(stateFromAnswer({ endsAt: 5 })).toEqual({ known: true, on: true, endsAt: 5 });
    expect(stateFromAnswer({ endsAt: null })).toEqual({ known: true, on: true, endsAt: null });
    expect(refreshDelay(1000, 1000)).toBe(250);
    expect(refreshDelay(10_000, 1000)).toBe(9100);
    expect(refreshDelay(Number.MAX_SAFE_INTEGER, 0)).toBe(2_147_483_647);
  });
});
