import { describe, expect, it } from "vitest";
import type { ChatEventPayload, ChatMessage, ReplyEvent } from "../types";
import { EventCache } from "./eventCache";
import { composePrompt, refusePrompt } from "./composePrompt";
import { applyOwnEvent, mergeActivity, mergePayload } from "./mergeEvent";

const user: ChatMessage = { id: "u", role: "user", content: "Question", status: "complete", requestId: "r1" };
const assistant = (extra: Partial<ChatMessage> = {}): ChatMessage => ({ id: "a", role: "assistant", content: "", status: "streaming", requestId: "r1", ...extra });
const payload = (event: ReplyEvent, assistantText?: string, requestId = "r1"): ChatEventPayload => ({ conversationId: "c1", requestId, event, ...(assistantText !== undefined ? { assistantText } : {}) });
const metrics = { ttftMs: 420, finishMs: 1800, tokensPerSecond: 52.5 };

describe("merging another window's event into a transcript", () => {
  it.each<[string, ChatMessage, ChatEventPayload, Partial<ChatMessage> | "unchanged"]>([
    ["a delta replaces the text", assistant({ content: "He" }), payload({ type: "delta", text: "llo" }, "Hello"), { content: "Hello", status: "streaming" }],
    ["shorter assistantText never shortens merged text", assistant({ content: "Hello wor" }), payload({ type: "delta", text: "x" }, "Hello"), { content: "Hello wor" }],
    ["a different text replaces it", assistant({ content: "Hello" }), payload({ type: "delta", text: "x" }, "Bye"), { content: "Bye" }],
    ["done completes with model and metrics", assistant({ content: "Hi" }), payload({ type: "done", model: "m2", metrics }, "Hi!"), { content: "Hi!", status: "complete", model: "m2", metrics }],
    ["steered", assistant({ content: "Hi" }), payload({ type: "steered" }, "Hi"), { status: "steered" }],
    ["error with text is partial", assistant({ content: "Hi" }), payload({ type: "error", message: "boom" }, "Hi"), { status: "partial", content: "Hi" }],
    ["error without text is failed", assistant(), payload({ type: "error", message: "boom" }, ""), { status: "failed", content: "" }],
    ["error without assistantText ends all the same", assistant(), payload({ type: "error", message: "boom" }), { status: "failed" }],
    ["a delta without assistantText changes nothing", assistant({ content: "Hi" }), payload({ type: "delta", text: "x" }), "unchanged"],
    ["another request's turn is left alone", assistant({ content: "Hi" }), payload({ type: "delta", text: "x" }, "Other", "r2"), "unchanged"],
    ["a turn without request takes the payload's", assistant({ requestId: undefined }), payload({ type: "delta", text: "x" }, "Text", "r9"), { requestId: "r9", content: "Text" }],
    ["a draft while empty and streaming", assistant(), payload({ type: "draft", text: "Quick" }), { draft: "Quick" }],
    ["a draft once text arrived is ignored", assistant({ content: "Answer" }), payload({ type: "draft", text: "Quick" }), "unchanged"],
    ["a complete turn gains missing metrics", assistant({ status: "complete", content: "Done" }), payload({ type: "done", metrics }, "Done"), { metrics }],
    ["a complete turn keeps its metrics", assistant({ status: "complete", content: "Done", metrics: { ttftMs: 1 } }), payload({ type: "done", metrics }, "Done"), "unchanged"],
    ["a complete turn ignores deltas", assistant({ status: "complete", content: "Done" }), payload({ type: "delta", text: "x" }, "Done and more"), "unchanged"],
  ])("%s", (_name, last, event, expected) => {
    const merged = mergePayload([user, last], event);
    expect(merged[0]).toBe(user);
    expect(merged[1]).toEqual(expected === "unchanged" ? last : { ...last, ...expected });
  });

  it("only the last entry can change", () => {
    const transcript = [assistant({ content: "old" }), user];
    expect(mergePayload(transcript, payload({ type: "delta", text: "x" }, "new"))).toEqual(transcript);
  });
});

describe("activities", () => {
  it.each([
    ["appends a new step", [{ id: "s1", status: "running" }], { id: "s2", status: "running" }, [{ id: "s1", status: "running" }, { id: "s2", status: "running" }]],
    ["lays new fields over the old in place", [{ id: "s1", status: "running", title: "Open" }], { id: "s1", status: "done" }, [{ id: "s1", status: "done", title: "Open" }]],
    ["a settled step does not go back to approval", [{ id: "s1", status: "done" }], { id: "s1", status: "approval", note: "late" }, [{ id: "s1", status: "done", note: "late" }]],
    ["an interrupted step does not go back to running", [{ id: "s1", status: "interrupted" }], { id: "s1", status: "running" }, [{ id: "s1", status: "interrupted" }]],
  ])("%s", (_name, list, activity, expected) => {
    expect(mergeActivity(list, activity)).toEqual(expected);
  });

  it("an activity event sets the turn's request", () => {
    const merged = mergePayload([assistant({ requestId: undefined })], payload({ type: "desktop_activity", activity: { id: "s1", status: "running" } }));
    expect(merged[0]).toMatchObject({ requestId: "r1", activities: [{ id: "s1", status: "running" }] });
  });
});

describe("the own stream", () => {
  it("appends deltas and ends with the done event's model and metrics", () => {
    let transcript: ChatMessage[] = [user, assistant()];
    for (const event of [{ type: "draft", text: "Guess" }, { type: "delta", text: "Hel" }, { type: "delta", text: "lo" }, { type: "draft", text: "late" }, { type: "done", model: "m1", metrics }] as ReplyEvent[]) {
      transcript = applyOwnEvent(transcript, "r1", event);
    }
    expect(transcript[1]).toMatchObject({ content: "Hello", draft: "Guess", status: "complete", model: "m1", metrics });
  });
});

describe("the event cache", () => {
  const at = (conversationId: string): ChatEventPayload => ({ conversationId, requestId: "r", event: { type: "delta", text: "" } });

  it("the 21st conversation pushes out the oldest, but never the open one", () => {
    const cache = new EventCache();
    for (let index = 1; index <= 20; index += 1) cache.put(at(`c${index}`), "c1");
    cache.put(at("c21"), "c1");
    expect(cache.get("c1")).toBeDefined();
    expect(cache.get("c2")).toBeUndefined();
    cache.put(at("c22"), null);
    expect(cache.get("c1")).toBeUndefined();
  });

  it("numbers arrivals so an open can tell what came after it began", () => {
    const cache = new EventCache();
    cache.put(at("c1"), null);
    const reached = cache.reached;
    cache.put(at("c1"), null);
    expect(cache.get("c1")!.order).toBeGreaterThan(reached);
  });
});

describe("composing the prompt", () => {
  it.each([
    [12_000, null],
    [12_001, "Your message and attached clipboard text exceed 12,000 characters. Shorten the message or remove an attachment."],
  ])("a message of %i characters: %s", (length, error) => {
    const parts = { text: "x".repeat(length), clipboardTexts: [], imageCount: 0 };
    expect(refusePrompt(parts, composePrompt(parts), false)?.error ?? null).toBe(error);
  });

  it("counts attached clipboard text and the skill marker", () => {
    const parts = { skill: "review", text: "Check", clipboardTexts: ["one", "two"], imageCount: 0, pdf: { id: "p1", name: "a.pdf" } };
    expect(composePrompt(parts)).toBe("$review\n\nCheck\n\nAttached clipboard text:\none\n\nAttached clipboard text:\ntwo\n\nAttached PDF [p1]: a.pdf");
    expect(composePrompt({ text: "", clipboardTexts: [], imageCount: 0, pdf: { id: "p1", name: "a.pdf" } })).toBe("Read the attached PDF.\n\nAttached PDF [p1]: a.pdf");
  });

  it.each([
    ["three images", { text: "Look", clipboardTexts: [], imageCount: 3 }, "Attach at most two images per message. Remove an image to continue."],
    ["one image alone", { text: "", clipboardTexts: [], imageCount: 1 }, "Add a question to send with your image attachment."],
    ["one image with a question", { text: "What is this?", clipboardTexts: [], imageCount: 1 }, null],
  ])("images: %s", (_name, parts, error) => {
    expect(refusePrompt(parts, composePrompt(parts), false)?.error ?? null).toBe(error);
  });
});
