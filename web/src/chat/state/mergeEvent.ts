// How reply events change a transcript: the own stream's events, and the
// payloads of replies that run in the other window.

import type { ChatEventPayload, ChatMessage, DesktopActivity, ReplyEvent } from "../types";

const SETTLED_ACTIVITY = new Set(["done", "error", "interrupted"]);
const UNSETTLED_ACTIVITY = new Set(["approval", "running"]);

/** An event that says a reply is still under way. */
export function isLiveEvent(event: ReplyEvent): boolean {
  return event.type === "start" || event.type === "delta" || event.type === "desktop_activity";
}

export function endsReply(event: ReplyEvent): event is Extract<ReplyEvent, { type: "done" | "steered" | "error" }> {
  return event.type === "done" || event.type === "steered" || event.type === "error";
}

/** Lays an activity's new fields over the one with its id, or appends it; a settled step never goes back. */
export function mergeActivity(list: readonly DesktopActivity[] | undefined, activity: DesktopActivity): DesktopActivity[] {
  const activities = [...(list ?? [])];
  const index = activities.findIndex((item) => item.id === activity.id);
  if (index < 0) return [...activities, activity];
  const before = activities[index]!;
  const regress = SETTLED_ACTIVITY.has(String(before.status)) && UNSETTLED_ACTIVITY.has(String(activity.status));
  activities[index] = regress ? { ...before, ...activity, status: before.status } : { ...before, ...activity };
  return activities;
}

function replaceLast(transcript: readonly ChatMessage[], entry: ChatMessage): ChatMessage[] {
  return [...transcript.slice(0, -1), entry];
}

/** Merges one payload of `utility-chat-event` into the transcript; only the last entry can change. */
export function mergePayload(transcript: readonly ChatMessage[], payload: ChatEventPayload): ChatMessage[] {
  const last = transcript[transcript.length - 1];
  if (!last || last.role !== "assistant") return [...transcript];
  if (last.requestId !== undefined && last.requestId !== payload.requestId) return [...transcript];
  const event = payload.event;
  if (last.status === "complete") {
    if (event.type === "done" && last.requestId === payload.requestId && !last.metrics && event.metrics) {
      return replaceLast(transcript, { ...last, metrics: event.metrics });
    }
    return [...transcript];
  }
  if (event.type === "desktop_activity") {
    return replaceLast(transcript, { ...last, requestId: payload.requestId, activities: mergeActivity(last.activities, event.activity) });
  }
  if (event.type === "draft") {
    if (last.content !== "" || last.status !== "streaming") return [...transcript];
    return replaceLast(transcript, { ...last, draft: event.text, requestId: payload.requestId });
  }
  const text = payload.assistantText;
  if (text === undefined && !endsReply(event)) return [...transcript];
  const answer = text ?? "";
  const content = last.content.startsWith(answer) ? last.content : answer;
  const status: ChatMessage["status"] =
    event.type === "done" ? "complete" : event.type === "steered" ? "steered" : event.type === "error" ? (content ? "partial" : "failed") : "streaming";
  const merged: ChatMessage = { ...last, requestId: payload.requestId, content, status };
  if (event.type === "done") {
    if (event.model) merged.model = event.model;
    if (event.metrics) merged.metrics = event.metrics;
  }
  return replaceLast(transcript, merged);
}

/** Applies one event of this window's own stream to its placeholder (the last entry of the request). */
export function applyOwnEvent(transcript: readonly ChatMessage[], requestId: string, event: ReplyEvent): ChatMessage[] {
  let index = transcript.length - 1;
  while (index >= 0 && !(transcript[index]!.role === "assistant" && transcript[index]!.requestId === requestId)) index -= 1;
  if (index < 0) return [...transcript];
  const entry = transcript[index]!;
  let next: ChatMessage = entry;
  switch (event.type) {
    case "desktop_activity":
      next = { ...entry, activities: mergeActivity(entry.activities, event.activity) };
      break;
    case "draft":
      if (entry.content === "") next = { ...entry, draft: event.text };
      break;
    case "delta":
      next = { ...entry, content: entry.content + event.text };
      break;
    case "done":
      next = { ...entry, status: "complete", ...(event.model ? { model: event.model } : {}), ...(event.metrics ? { metrics: event.metrics } : {}) };
      break;
    case "steered":
      next = { ...entry, status: "steered" };
      break;
    case "error":
      next = { ...entry, status: "error" };
      break;
    case "start":
      return [...transcript];
  }
  const copy = [...transcript];
  copy[index] = next;
  return copy;
}
