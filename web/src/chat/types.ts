// The records of the chat as the core sends them and as the page keeps them.

import type { ArenaJudgment } from "./arena/types";

export type MessageStatus = "complete" | "streaming" | "running" | "steered" | "partial" | "failed" | "error" | "interrupted" | "cancelled";

export interface ResponseMetrics {
  ttftMs: number;
  finishMs?: number | null;
  tokensPerSecond?: number | null;
  longestPauseMs?: number | null;
  passes?: number | null;
  provider?: string | null;
  inputTokens?: number | null;
  outputTokens?: number | null;
  reasoningTokens?: number | null;
  cachedTokens?: number | null;
  costMicros?: number | null;
  searchCalls?: number | null;
}

/** Progress of one desktop tool call; only its id and status matter here. */
export interface DesktopActivity {
  id: string;
  status?: string;
  [field: string]: unknown;
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant";
  requestId?: string;
  content: string;
  status: MessageStatus;
  draft?: string;
  model?: string;
  metrics?: ResponseMetrics;
  activities?: DesktopActivity[];
  images?: string[];
  imageRefs?: { turnId: string; index: number }[];
  arenaChoice?: { side: "a" | "b"; otherModel?: string; arenaId?: string };
  arenaChosen?: boolean;
  arenaJudgment?: ArenaJudgment;
  arenaPreviousJudgments?: ArenaJudgment[];
}

export interface ConversationSummary {
  id: string;
  title: string;
  accountId: string;
  updatedAt: number;
}

export interface Conversation {
  id: string;
  accountId?: string;
  messages: ChatMessage[];
  activeRequestId?: string | null;
  pendingArenaId?: string | null;
}

export interface ModelBenchmark {
  ttftMs: number;
  tokensPerSecond: number;
  finishMs: number;
}

export interface WorkspaceModel {
  id: string;
  label: string;
  benchmark?: ModelBenchmark;
}

export interface WorkspaceAccount {
  id: string;
  email: string;
  model?: string;
  modelLabel?: string;
  models?: WorkspaceModel[];
  webSearch?: boolean;
  arenaEnabled?: boolean;
  arenaJudgeEnabled?: boolean;
  modelBenchmark?: string;
}

export type ReplyEvent =
  | { type: "start"; conversationId: string }
  | { type: "delta"; text: string }
  | { type: "draft"; text: string }
  | { type: "desktop_activity"; activity: DesktopActivity }
  | { type: "done"; conversationId?: string; model?: string; metrics?: ResponseMetrics | null }
  | { type: "steered"; conversationId?: string }
  | { type: "error"; message: string; conversationId?: string };

/** What `utility-chat-event` carries: one event of a reply with the answer so far. */
export interface ChatEventPayload {
  conversationId: string;
  requestId: string;
  assistantText?: string;
  event: ReplyEvent;
}
