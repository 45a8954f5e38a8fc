import { describe, expect, it } from "vitest";
import { chatFooter, type FooterFacts } from "./chatFooter";

const idle: FooterFacts = { running: false, approvalWaiting: false, arena: null, local: false, windowsSelected: false };

describe("the chat page's footer line", () => {
  it.each<[string, Partial<FooterFacts>, string]>([
    ["a workspace chat at rest", {}, "Workspace chat"],
    ["a local chat at rest", { local: true }, "Chat history saved on this Mac"],
    ["windows chosen for the next workspace message", { windowsSelected: true }, "Selected windows shared for the next message"],
    ["windows chosen for the next local message", { local: true, windowsSelected: true }, "Chat history saved on this Mac"],
    ["a reply running", { running: true }, "Responding…"],
    ["an action waiting for approval", { running: true, approvalWaiting: true }, "Waiting for your approval"],
    ["Arena sides still answering", { running: true, arena: { sidesEnded: false, judgmentPending: true } }, "Responding…"],
    ["Arena sides ended, verdict pending", { running: true, arena: { sidesEnded: true, judgmentPending: true } }, "Judging answers…"],
    ["Arena sides ended, verdict in", { running: true, arena: { sidesEnded: true, judgmentPending: false } }, "Choose an answer or end Arena"],
  ])("%s", (_, facts, expected) => {
    expect(chatFooter({ ...idle, ...facts })).toBe(expected);
  });
});
