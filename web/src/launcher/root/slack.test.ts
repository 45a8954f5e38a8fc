import { describe, expect, it } from "vitest";
import type { SlackChannel, SlackChannels } from "../types";
import { channelAddress, slackEmptyText, slackMatches, slackQuery, slackRows, slackSummary } from "./slack";

function channel(teamId: string, id: string, name: string, workspace: string, visits = 0): SlackChannel {
  return { teamId, id, name, workspace, visits, priority: 0 };
}

const index: SlackChannels = {
  channels: [
    channel("T1", "C100", "general", "Acme", 3),
    channel("T1", "C101", "design-review", "Acme", 1),
    channel("T2", "C200", "general", "Globex"),
    channel("T3", "G300", "gen-ops", "acme"),
    channel("T4", "C400", "random", "Team #4"),
  ],
  unavailableWorkspaces: 0,
};

describe("channel addresses", () => {
  it.each([
    ["https://app.slack.com/client/T1/C100", { teamId: "T1", channelId: "C100" }],
    ["HTTPS://APP.SLACK.COM/client/e9ab/g77/", { teamId: "E9AB", channelId: "G77" }],
    ["https://app.slack.com/client/T1/C100?x=1#frag", { teamId: "T1", channelId: "C100" }],
    ["https://acme.slack.com/archives/C101", { teamId: null, channelId: "C101" }],
    ["https://acme.enterprise.slack.com/archives/C101/?thread=1", { teamId: null, channelId: "C101" }],
  ])("%s", (text, address) => {
    expect(channelAddress(text)).toEqual(address);
  });

  it.each([
    "http://app.slack.com/client/T1/C100",
    "https://app.slack.com/client/X1/C100",
    "https://app.slack.com/client/T1/D100",
    "https://slack.com/archives/C100",
    "https://acme.slack.com.evil.test/archives/C100",
    "https://acme.slack.com/archives/C100/p123",
    "https://evilslack.com/archives/C100",
  ])("%s is no channel address", (text) => {
    expect(channelAddress(text)).toBeNull();
  });

  it("selects the addressed channel, of the named team only", () => {
    expect(slackMatches(index, "https://app.slack.com/client/T2/C200").map((c) => c.teamId)).toEqual(["T2"]);
    expect(slackMatches(index, "https://app.slack.com/client/T9/C200")).toEqual([]);
    expect(slackMatches(index, "https://acme.slack.com/archives/c101").map((c) => c.name)).toEqual(["design-review"]);
  });
});

describe("Slack mode", () => {
  it("starts with slack and a blank", () => {
    expect(slackQuery("slack ")).toBe("");
    expect(slackQuery("Slack  acme #gen ")).toBe("acme #gen");
    expect(slackQuery("slack")).toBeNull();
    expect(slackQuery("slacker")).toBeNull();
  });

  it("filters by workspace before the number sign and ranks channels by tier, keeping the index order", () => {
    expect(slackMatches(index, "#").length).toBe(5);
    expect(slackMatches(index, "acme #").map((c) => c.id)).toEqual(["C100", "C101", "G300"]);
    expect(slackMatches(index, "T2#").map((c) => c.id)).toEqual(["C200"]);
    expect(slackMatches(index, "gen").map((c) => c.id)).toEqual(["C100", "C200", "G300"]);
    expect(slackMatches(index, "general").map((c) => c.id)).toEqual(["C100", "C200"]);
    expect(slackMatches(index, "#review").map((c) => c.id)).toEqual(["C101"]);
  });

  it("keeps at most 30 channels", () => {
    const many = { channels: Array.from({ length: 40 }, (_, i) => channel("T1", `C${i}`, `c${i}`, "Acme")), unavailableWorkspaces: 0 };
    expect(slackMatches(many, "#")).toHaveLength(30);
  });

  it("names ambiguous workspaces by team and completes with what selects the channel", () => {
    const rows = slackRows(index, index.channels);
    expect(rows[0]).toMatchObject({
      id: "slackchannel:T1/C100",
      name: "#general",
      detail: "Acme · T1 · 3 recent visits",
      completion: "slack T1 #general",
    });
    expect(rows[1]!.detail).toBe("Acme · T1 · 1 recent visit");
    expect(rows[2]).toMatchObject({ detail: "Globex", completion: "slack Globex #general" });
    expect(rows[4]).toMatchObject({ detail: "Team #4", completion: "slack T4 #random" });
  });

  it("says how many workspaces are unavailable and why the list is empty", () => {
    expect(slackSummary(index)).toBe("Slack channels on this Mac · Frequent matches first");
    expect(slackSummary({ ...index, unavailableWorkspaces: 1 })).toBe("Slack channels on this Mac · 1 workspace unavailable");
    expect(slackSummary({ ...index, unavailableWorkspaces: 2 })).toBe("Slack channels on this Mac · 2 workspaces unavailable");
    expect(slackEmptyText(null)).toBe("Reading channels from Slack on this Mac…");
    expect(slackEmptyText({ channels: [], unavailableWorkspaces: 0 })).toMatch(/^No local channels found/);
    expect(slackEmptyText({ ...index, unavailableWorkspaces: 1 })).toBe("No matching channels in the available workspaces.");
    expect(slackEmptyText(index)).toMatch(/^No Slack channels match/);
  });
});
