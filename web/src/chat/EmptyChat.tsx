// What the transcript area shows before the first question: where the chat
// goes, and what to do when workspace AI cannot be used yet.

import { aiButtonLabel, type AiAccess, type AiState } from "../launcher/shell/aiAccess";

export interface EmptyChatProps {
  local: boolean;
  access: AiAccess;
  illustration: boolean;
  windowsSelected?: boolean;
  onAiButton: () => void;
  onUnlock: () => void;
}

const STATE_TEXTS: Record<AiState, [string, string]> = {
  checking: ["Opening AI…", "Checking your saved session."],
  locked: ["Unlock your saved session", "macOS needs your permission to use Kova’s saved sign-in."],
  missing: ["Connect Kova to ask AI", "Sign in with Chrome to connect this Mac."],
  expired: ["Sign in again to use AI", "Your saved Kova session has expired or was revoked."],
  unavailable: ["Couldn’t open AI", "Try connecting again."],
  empty: ["No AI workspaces available", "Open Kova to check your workspace access."],
  ready: ["Ask Kova", "Chats are saved in this workspace."],
};

/** A bird beside a chat egg. */
function BirdAndEgg() {
  return (
    <svg className="chat-illustration" viewBox="0 0 120 64" aria-hidden="true">
      <ellipse cx="86" cy="38" rx="17" ry="21" className="chat-illustration-egg" />
      <path d="M78 36h16M78 43h11" className="chat-illustration-lines" />
      <circle cx="38" cy="36" r="16" className="chat-illustration-bird" />
      <circle cx="44" cy="31" r="2.2" className="chat-illustration-eye" />
      <path d="M53 35l9 3-9 3z" className="chat-illustration-beak" />
      <path d="M26 38c4 6 12 7 17 3" className="chat-illustration-wing" />
    </svg>
  );
}

export function EmptyChat({ local, access, illustration, windowsSelected = false, onAiButton, onUnlock }: EmptyChatProps) {
  let heading: string;
  let text: string;
  if (local) {
    heading = "Chat on this Mac";
    text = "Chats are saved on this Mac and stay readable offline.";
  } else {
    [heading, text] = STATE_TEXTS[access.state];
    if (access.state === "unavailable" && access.error) text = access.error;
  }
  const button = !local && access.accounts.length === 0 && access.state !== "checking";
  return (
    <div className="chat-empty">
      {illustration && <BirdAndEgg />}
      <h2>{heading}</h2>
      <p>{text}</p>
      {button && (
        <button type="button" className="chat-primary" onClick={access.state === "locked" ? onUnlock : onAiButton}>
          {access.state === "locked" ? "Unlock saved session" : aiButtonLabel(access.state, "chat")}
        </button>
      )}
      {!local && (
        <p className="chat-empty-note">
          {windowsSelected ? "Workspace AI can inspect the windows selected for this message." : "This chat and its attachments are sent to AI. Public lookups use web search."}
        </p>
      )}
    </div>
  );
}
