// The chat page's line in the window footer: what the running reply waits
// for, or where the next message goes.

export interface FooterFacts {
  /** A reply runs, or an Arena round is on screen. */
  running: boolean;
  /** A desktop action of the active reply waits for the user. */
  approvalWaiting: boolean;
  /** The Arena round on screen, if any: whether its sides have all ended and its verdict is still coming. */
  arena: { sidesEnded: boolean; judgmentPending: boolean } | null;
  local: boolean;
  windowsSelected: boolean;
}

export function chatFooter(facts: FooterFacts): string {
  if (facts.running) {
    if (facts.approvalWaiting) return "Waiting for your approval";
    if (facts.arena?.sidesEnded) return facts.arena.judgmentPending ? "Judging answers…" : "Choose an answer or end Arena";
    return "Responding…";
  }
  if (facts.local) return "Chat history saved on this Mac";
  return facts.windowsSelected ? "Selected windows shared for the next message" : "Workspace chat";
}
