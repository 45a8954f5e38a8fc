// The status line at the foot of the launcher and chat windows.

import type { Page } from "../panes";

export interface FooterInput {
  mode: "launcher" | "chat";
  page: Page;
  notice: string;
  pasteAvailable: boolean;
  slackMode: boolean;
  sidePanel: boolean;
}

/** The footer's text, or null when the footer is not shown. */
export function footerText(input: FooterInput): string | null {
  const shown = input.mode === "chat" || input.page === "root" || input.page === "clipboard" || input.notice !== "";
  if (!shown) return null;
  if (input.notice) return input.notice;
  if (input.page === "clipboard") {
    return input.pasteAvailable
      ? "↑↓ Preview · Click or ↵ pastes into previous app"
      : "↑↓ Preview · Click or ↵ to set up paste access";
  }
  if (input.slackMode) return "↑↓ Select · Tab Complete · ↵ Open in Slack";
  if (input.page === "root" && input.sidePanel) return "↑↓ Select · ↵ Open · F6 Switch pane";
  return input.mode === "launcher" ? "↑↓ Select · ↵ Open · Esc Close" : "↑↓ Select · ↵ Open · Esc Back";
}
