import { describe, expect, it } from "vitest";
import { aliasToTeach, learningFeedback } from "./learning";
import { Tier } from "./match";

const everyName = ["Safari", "Slack", "Calculator", "Code", "vscode", "Clipboard History", "Screenshot", "Screen capture"];

describe("which queries are taught", () => {
  it.each([
    ["a typo teaches", "sfari", { ownNames: ["Safari"], tier: Tier.Fuzzy }, "sfari"],
    ["an abbreviation teaches", "sfri", { ownNames: ["Safari"], tier: Tier.Abbreviation }, "sfri"],
    ["a substring does not", "afar", { ownNames: ["Safari"], tier: Tier.Substring }, undefined],
    ["a prefix that only the row's names have does not", "sa", { ownNames: ["Safari"], tier: Tier.Prefix }, undefined],
    ["a prefix of the row's name and keyword only does not", "sc", { ownNames: ["Screenshot", "Screen capture"], tier: Tier.Prefix }, undefined],
    ["a whole name never teaches", "slack", { ownNames: ["Slack"], tier: Tier.Exact }, undefined],
    ["another row's whole name does not either", "code", { ownNames: ["Xcode"], tier: Tier.Substring }, undefined],
    ["too short", "x", { ownNames: ["Xcode"], tier: Tier.Fuzzy }, undefined],
    ["too long", "x".repeat(65), { ownNames: ["Xcode"], tier: Tier.Fuzzy }, undefined],
    ["control characters", "sf\u0085ri", { ownNames: ["Safari"], tier: Tier.Fuzzy }, undefined],
  ])("%s: %j", (_, query, row, expected) => {
    expect(aliasToTeach(query, { learns: true, ...row }, everyName)).toBe(expected);
  });

  it("teaches a prefix only when the row's own name shares it with a different name", () => {
    const names = ["Screenshot", "Screen Sharing"];
    expect(aliasToTeach("scr", { learns: true, ownNames: ["Screenshot"], tier: Tier.Prefix }, names)).toBe("scr");
    expect(aliasToTeach("scr", { learns: true, ownNames: ["Screenshot", "Screen Sharing"], tier: Tier.Prefix }, names)).toBeUndefined();
    expect(aliasToTeach("scr", { learns: true, ownNames: ["Other"], tier: Tier.Fuzzy }, names)).toBeUndefined();
  });

  it("teaches nothing to quicklinks, settings or snippets", () => {
    expect(aliasToTeach("sfri", { learns: false, ownNames: ["Safari"], tier: Tier.Abbreviation }, everyName)).toBeUndefined();
  });
});

describe("learning feedback", () => {
  const undo = { token: "t", query: "sfri", path: "/a/Safari.app", confirmations: 1 };
  it.each([
    [{ ...undo, kind: "forget" }, "Forgot sfri → Safari"],
    [{ ...undo, kind: "allow" }, "Learning allowed for sfri"],
    [{ ...undo, kind: "confirmation", confirmations: 3 }, "Learned sfri → Safari"],
    [{ ...undo, kind: "confirmation", confirmations: 2 }, "Learning sfri → Safari · 2/3"],
  ])("%j", (record, text) => {
    expect(learningFeedback(record, "Safari")).toBe(text);
  });
});
