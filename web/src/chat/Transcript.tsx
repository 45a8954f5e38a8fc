// The open conversation's turns, following the end as a reply streams in,
// and the keyboard path from the answer to its sources.

import { useEffect, useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { ActivitySteps } from "./desktop/ActivitySteps";
import { ExpandableImage } from "./reply/ExpandableImage";
import { ReplyContent } from "./reply/ReplyContent";
import { ResponseMetricsView } from "./reply/ResponseMetricsView";
import { SavedChatImage } from "./reply/SavedChatImage";
import type { ChatMessage, WorkspaceAccount } from "./types";

const FOLLOW_PX = 36;
const INTERRUPTED = new Set(["error", "failed", "partial", "interrupted", "cancelled"]);

export interface TranscriptProps {
  messages: ChatMessage[];
  conversationId: string | null;
  account: WorkspaceAccount | null;
  local: boolean;
  contentBusy: boolean;
  /** Raised to scroll to the end whatever the user's position (after a send or an open). */
  followSignal: number;
  empty: ReactNode;
  onCopy: (text: string) => void;
  onOpenUrl: (url: string) => void;
  onReply: (text: string, appId?: string) => void;
  /** A PDF citation link in a reply was pressed. */
  onPdf?: (id: string, page: number) => void;
  focusComposer: () => void;
  /** The request whose reply runs now, if any. */
  activeRequestId: string | null;
  /** Drawn under an assistant turn's metrics (the verdict of an Arena choice). */
  turnExtra?: (message: ChatMessage) => ReactNode;
  /** Drawn after the turns, in place of new ones (an Arena round). */
  after?: ReactNode;
}

function modelLabel(account: WorkspaceAccount | null, id: string): string {
  return account?.models?.find((model) => model.id === id)?.label ?? id;
}

function Speaker({ message, account, local }: { message: ChatMessage; account: WorkspaceAccount | null; local: boolean }) {
  if (message.role === "user") return <header className="chat-speaker">You</header>;
  const choice = message.arenaChoice;
  return (
    <header className="chat-speaker">
      <span>Kova</span>
      {!local && message.model && (
        <span className="chat-speaker-model">
          {choice ? `Picked ${choice.side.toUpperCase()} · ` : ""}
          {modelLabel(account, message.model)}
        </span>
      )}
      {!local && choice?.otherModel && (
        <span className="chat-speaker-model chat-speaker-other">
          Answer {choice.side === "a" ? "B" : "A"} · {modelLabel(account, choice.otherModel)}
        </span>
      )}
    </header>
  );
}

function Entry(props: { message: ChatMessage } & Omit<TranscriptProps, "messages" | "followSignal" | "empty" | "focusComposer" | "after">) {
  const { message, conversationId, account, local } = props;
  const assistant = message.role === "assistant";
  const streaming = message.status === "streaming";
  const localImages = message.images ?? [];
  return (
    <article className={`chat-entry chat-entry-${message.role}`} data-status={message.status}>
      <Speaker message={message} account={account} local={local} />
      {assistant && message.activities && message.activities.length > 0 && (
        <ActivitySteps
          steps={message.activities}
          requestId={message.requestId ?? null}
          active={streaming && message.requestId !== undefined && message.requestId === props.activeRequestId}
          answerReady={message.status === "complete" && message.content.trim() !== ""}
        />
      )}
      {streaming && message.content === "" && message.draft && (
        <div className="chat-draft" aria-live="polite">
          <p className="chat-draft-note">Quick take, not yet checked · searching for sources</p>
          <p>{message.draft}</p>
        </div>
      )}
      {assistant || message.content ? (
        <ReplyContent message={message} onCopy={props.onCopy} onOpenUrl={props.onOpenUrl} onReply={props.onReply} onPdf={props.onPdf} busy={props.contentBusy} local={local} />
      ) : null}
      {!local && localImages.length === 0 && conversationId && message.imageRefs?.map((ref) => (
        <SavedChatImage key={`${ref.turnId}:${ref.index}`} conversationId={conversationId} turnId={ref.turnId} index={ref.index} />
      ))}
      {localImages.map((path, index) => (
        <ExpandableImage key={index} path={path} label="Clipboard attachment" />
      ))}
      {assistant && message.status === "complete" && message.metrics && <ResponseMetricsView metrics={message.metrics} />}
      {assistant && props.turnExtra?.(message)}
      {message.status === "steered" && <p className="chat-entry-note">{message.arenaChosen ? "Continued from this partial answer" : "Interrupted by your follow-up"}</p>}
      {INTERRUPTED.has(message.status) && <p className="chat-entry-note">Response interrupted</p>}
    </article>
  );
}

function sourceButtons(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>("[data-source-button]")];
}

export function Transcript(props: TranscriptProps) {
  const { messages, followSignal, empty, focusComposer, after, ...entryProps } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const nearEnd = useRef(true);

  const toEnd = () => {
    const element = scroller.current;
    if (element) element.scrollTop = element.scrollHeight;
  };
  useLayoutEffect(() => {
    if (nearEnd.current) toEnd();
  }, [messages, after]);
  useLayoutEffect(() => {
    nearEnd.current = true;
    toEnd();
  }, [followSignal]);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const loaded = (event: Event) => {
      if (event.target instanceof HTMLImageElement && nearEnd.current) toEnd();
    };
    element.addEventListener("load", loaded, true);
    return () => element.removeEventListener("load", loaded, true);
  }, []);

  const keyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.nativeEvent.isComposing) return;
    const root = scroller.current;
    const target = event.target as HTMLElement;
    if (!root) return;
    let next: HTMLElement | null = null;
    if (target.hasAttribute("data-reply-sources") && event.key === "ArrowDown") {
      next = target.parentElement?.querySelector<HTMLElement>("[data-source-button]") ?? null;
    } else if (target.hasAttribute("data-source-button")) {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        focusComposer();
        return;
      }
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      const buttons = sourceButtons(root);
      const index = buttons.indexOf(target) + (event.key === "ArrowDown" ? 1 : -1);
      if (index >= buttons.length) {
        event.preventDefault();
        focusComposer();
        return;
      }
      next = buttons[Math.max(0, index)] ?? null;
    }
    if (next) {
      event.preventDefault();
      next.focus();
      next.scrollIntoView?.({ block: "nearest" });
    }
  };

  return (
    <div
      ref={scroller}
      className="chat-transcript"
      onScroll={(event) => {
        const element = event.currentTarget;
        nearEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight <= FOLLOW_PX;
      }}
      onKeyDown={keyDown}
    >
      {messages.length === 0 && !after ? empty : messages.map((message) => <Entry key={message.id} message={message} {...entryProps} />)}
      {after}
    </div>
  );
}

/** Focuses the last source button of the transcript; false when there is none. */
export function focusLastSource(root: ParentNode): boolean {
  const buttons = [...root.querySelectorAll<HTMLElement>(".chat-transcript [data-source-button]")];
  const last = buttons[buttons.length - 1];
  if (!last) return false;
  last.focus();
  last.scrollIntoView?.({ block: "nearest" });
  return true;
}
