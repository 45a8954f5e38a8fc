// Slack mode of the root: "slack " and a query lists the channels that the
// Slack app on this machine knows, instead of everything else.

import type { SlackChannel, SlackChannels } from "../types";
import { matchTier, normalizeQuery, Tier } from "./match";

export const MAX_SLACK_ROWS = 30;

/** The Slack query of a root query in Slack mode, or null when not in it. */
export function slackQuery(query: string): string | null {
  const match = /^slack\s+([\s\S]*)$/i.exec(query);
  return match ? match[1]!.trim() : null;
}

export interface ChannelAddress {
  teamId: string | null;
  channelId: string;
}

const CHANNEL = "([CG][A-Z0-9]+)";
const TAIL = String.raw`\/?(?:[?#][^\s]*)?$`;
// The web client: https://app.slack.com/client/<team>/<channel>
const CLIENT_ADDRESS = new RegExp(String.raw`^https:\/\/app\.slack\.com\/client\/([TE][A-Z0-9]+)\/` + CHANNEL + TAIL, "i");
// A workspace's own host: https://<workspace>.slack.com/archives/<channel>
const ARCHIVES_ADDRESS = new RegExp(
  String.raw`^https:\/\/(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+slack\.com\/archives\/` + CHANNEL + TAIL,
  "i",
);

export function channelAddress(text: string): ChannelAddress | null {
  const trimmed = text.trim();
  const client = CLIENT_ADDRESS.exec(trimmed);
  if (client) return { teamId: client[1]!.toUpperCase(), channelId: client[2]!.toUpperCase() };
  const archives = ARCHIVES_ADDRESS.exec(trimmed);
  if (archives) return { teamId: null, channelId: archives[1]!.toUpperCase() };
  return null;
}

export interface SlackRow {
  id: string;
  name: string;
  detail: string;
  completion: string;
  channel: SlackChannel;
}


/** The channels a Slack query lists, in order. */
export function slackMatches(index: SlackChannels, query: string): SlackChannel[] {
  const address = channelAddress(query);
  if (address) {
    return index.channels
      .filter((channel) => channel.id.toUpperCase() === address.channelId)
      .filter((channel) => address.teamId === null || channel.teamId.toUpperCase() === address.teamId)
      .slice(0, MAX_SLACK_ROWS);
  }
  const hash = query.indexOf("#");
  const filter = hash >= 0 ? query.slice(0, hash).trim().toLocaleLowerCase() : "";
  const channelQuery = normalizeQuery(hash >= 0 ? query.slice(hash + 1) : query);
  const inWorkspace = (channel: SlackChannel) =>
    filter === "" || channel.workspace.toLocaleLowerCase().includes(filter) || channel.teamId.toLocaleLowerCase() === filter;
  return index.channels
    .filter(inWorkspace)
    .map((channel, order) => ({ channel, order, tier: matchTier(channel.name, channelQuery) }))
    .filter((entry) => entry.tier > Tier.None)
    .sort((a, b) => b.tier - a.tier || a.order - b.order)
    .slice(0, MAX_SLACK_ROWS)
    .map((entry) => entry.channel);
}

/** Rows for the listed channels; names of workspaces that two teams share carry the team id. */
export function slackRows(index: SlackChannels, channels: readonly SlackChannel[]): SlackRow[] {
  const teamsByName = new Map<string, Set<string>>();
  for (const channel of index.channels) {
    const key = channel.workspace.toLocaleLowerCase();
    const teams = teamsByName.get(key) ?? new Set<string>();
    teams.add(channel.teamId);
    teamsByName.set(key, teams);
  }
  return channels.map((channel) => {
    const ambiguous = (teamsByName.get(channel.workspace.toLocaleLowerCase())?.size ?? 0) > 1;
    let detail = ambiguous ? `${channel.workspace} · ${channel.teamId}` : channel.workspace;
    if (channel.visits > 0) detail += ` · ${channel.visits} recent ${channel.visits === 1 ? "visit" : "visits"}`;
    const workspace = ambiguous || channel.workspace.includes("#") ? channel.teamId : channel.workspace;
    return {
      id: `slackchannel:${channel.teamId}/${channel.id}`,
      name: `#${channel.name}`,
      detail,
      completion: `slack ${workspace} #${channel.name}`,
      channel,
    };
  });
}

export function slackSummary(index: SlackChannels): string {
  const count = index.unavailableWorkspaces;
  if (count === 0) return "Slack channels on this Mac · Frequent matches first";
  return `Slack channels on this Mac · ${count} ${count === 1 ? "workspace" : "workspaces"} unavailable`;
}

/** What the list says when it has no row. */
export function slackEmptyText(index: SlackChannels | null): string {
  if (index === null) return "Reading channels from Slack on this Mac…";
  if (index.channels.length === 0) return "No local channels found. Open a workspace in Slack, then search again.";
  if (index.unavailableWorkspaces > 0) return "No matching channels in the available workspaces.";
  return "No Slack channels match. Try a shorter name or a different workspace.";
}

