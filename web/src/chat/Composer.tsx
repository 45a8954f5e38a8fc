// The message field at the foot of the chat page, its context items, its
// buttons and its keys.

import { useRef, type ClipboardEvent, type ReactNode, type RefObject } from "react";
import { chordLabel } from "../shortcuts";
import type { DesktopTarget } from "./desktop/desktopTools";
import { SelectedWindows } from "./desktop/SelectedWindows";
import type { QueuedQuestion } from "./useChatQueue";

const SEND_CHORD = chordLabel("Super+Enter", "window");

export interface ComposerProps {
  fieldRef: RefObject<HTMLTextAreaElement | null>;
  launcher: boolean;
  text: string;
  setText: (text: string) => void;
  running: boolean;
  hasTranscript: boolean;
  activeRequestId: string | null;
  canSend: boolean;
  queue: {
    question: QueuedQuestion | null;
    steering: boolean;
    changing: boolean;
    unsent: { id: string; text: string } | null;
    hasConversation: boolean;
    steer: () => void;
    remove: () => void;
    useUnsent: () => void;
    dismissUnsent: () => void;
  };
  /** The Arena's part: set while a round shows (queue, End Arena) and for an unsent Arena follow-up. */
  arena?: {
    round: boolean;
    queued: string | null;
    busy: boolean;
    hasArenaId: boolean;
    remove: () => void;
    end: () => void;
    unsent: string | null;
    useUnsent: () => void;
    dismissUnsent: () => void;
  };
  onSend: () => void;
  onStop: () => void;
  onSearch: () => void;
  onAttachClipboard: () => void;
  onArrowUpEmpty: () => boolean;
  desktop: {
    windows: readonly DesktopTarget[];
    local: boolean;
    choose: () => void;
    remove: (id: string) => void;
    /** The window of an action that waits for approval in the active reply. */
    waiting: string | null;
    review: () => void;
  };
  /** The chosen skill and the clipboard attachments, last in the context area. */
  attached?: ReactNode;
  hasAttachments?: boolean;
  /** The "Skills" toggle; the desktop only. */
  skills?: { open: boolean; toggle: () => void };
  /** The "Chat apps" toggle; the desktop only. */
  apps?: { open: boolean; toggle: () => void };
  onPaste?: (event: ClipboardEvent<HTMLTextAreaElement>) => void;
  /** "+ PDF": a chosen file, and whether one is being read. */
  pdf?: { reading: boolean; choose: (file: File) => void };
}

export function Composer(props: ComposerProps) {
  const { launcher, text, running, queue, arena, desktop } = props;
  const arenaRound = arena?.round === true;
  const queued = arenaRound ? arena.queued !== null : queue.question !== null;
  const placeholder = running ? (queued ? "Draft another follow-up…" : "Queue a follow-up…") : !launcher ? "Message Kova…" : props.hasTranscript ? "Ask a follow-up…" : "Ask anything…";
  const backspaceMark = launcher && !props.hasAttachments ? { "data-backspace-to-apps": "", "aria-description": text === "" ? "Press Backspace to return to Apps." : undefined } : {};

  return (
    <section className="chat-composer" role="group" aria-label="Message composer">
      {(queue.question || queue.unsent || props.attached || (arenaRound && arena.queued !== null) || arena?.unsent || desktop.windows.length > 0 || (running && desktop.waiting !== null)) && (
        <div className="chat-composer-context">
          {running && desktop.waiting !== null && (
            <button type="button" className="desktop-review" onClick={desktop.review}>
              {`Review action · ${desktop.waiting}`}
            </button>
          )}
          <SelectedWindows windows={desktop.windows} local={desktop.local} onRemove={desktop.remove} />
          {arenaRound && arena.queued !== null && (
            <div className="chat-queued arena-queued" role="group" aria-label="Queued Arena follow-up">
              <span className="chat-queued-status">After you choose an answer</span>
              <span className="chat-queued-text">{arena.queued}</span>
              <button type="button" aria-label="Remove queued Arena follow-up" disabled={arena.busy} onClick={arena.remove}>
                ×
              </button>
            </div>
          )}
          {arena?.unsent && (
            <div className="chat-queued chat-unsent">
              <span className="chat-queued-status">Unsent</span>
              <span className="chat-queued-text">{arena.unsent}</span>
              <button type="button" disabled={text !== ""} onClick={arena.useUnsent}>
                Use as draft
              </button>
              <button type="button" aria-label="Dismiss unsent Arena follow-up" onClick={arena.dismissUnsent}>
                ×
              </button>
            </div>
          )}
          {queue.question && (
            <div className="chat-queued" role="group" aria-label="Queued follow-up">
              <span className="chat-queued-status">{queue.steering ? "Interrupting…" : "Queued"}</span>
              <span className="chat-queued-text">{queue.question.text}</span>
              <button
                type="button"
                title="Interrupt this reply and send the queued question now"
                disabled={queue.changing || queue.steering || !queue.hasConversation}
                onClick={queue.steer}
              >
                Steer now
              </button>
              <button type="button" aria-label="Remove queued follow-up" disabled={queue.changing || queue.steering} onClick={queue.remove}>
                ×
              </button>
            </div>
          )}
          {queue.unsent && (
            <div className="chat-queued chat-unsent">
              <span className="chat-queued-status">Unsent</span>
              <span className="chat-queued-text">{queue.unsent.text}</span>
              <button type="button" disabled={text !== ""} onClick={queue.useUnsent}>
                Use as draft
              </button>
              <button type="button" aria-label="Dismiss unsent follow-up" onClick={queue.dismissUnsent}>
                ×
              </button>
            </div>
          )}
          {props.attached}
        </div>
      )}
      <div className="chat-composer-row">
        <textarea
          ref={props.fieldRef}
          className="chat-composer-field"
          aria-label="Chat message"
          rows={launcher ? 2 : 3}
          placeholder={placeholder}
          value={text}
          {...backspaceMark}
          onChange={(event) => props.setText(event.target.value)}
          onPaste={props.onPaste}
          onKeyDown={(event) => {
            if (event.nativeEvent.isComposing) return;
            if (event.key === "ArrowUp" && !event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey && text === "") {
              if (props.onArrowUpEmpty()) event.preventDefault();
              return;
            }
            if (event.key !== "Enter") return;
            if (event.shiftKey) {
              if (launcher && text.trim() !== "") {
                event.preventDefault();
                props.onSearch();
              }
              return;
            }
            // Command or Control with Enter: both are Ctrl on this desktop.
            const sends = launcher || event.ctrlKey;
            if (sends) {
              event.preventDefault();
              props.onSend();
            }
          }}
        />
        <div className="chat-composer-buttons">
          {arenaRound ? (
            <>
              <button type="button" className="chat-stop" disabled={!arena.hasArenaId || arena.busy} onClick={arena.end}>
                End Arena
              </button>
              {!queued && (
                <button type="button" className="chat-primary" disabled={text.trim() === "" || !arena.hasArenaId || arena.busy} onClick={props.onSend}>
                  Queue
                </button>
              )}
            </>
          ) : running ? (
            <>
              <button type="button" className="chat-stop" disabled={!props.activeRequestId || queue.steering} onClick={props.onStop}>
                Stop
              </button>
              {!queued && (
                <button type="button" className="chat-primary" disabled={!props.activeRequestId || text.trim() === "" || queue.changing} onClick={props.onSend}>
                  Queue
                </button>
              )}
            </>
          ) : (
            <button type="button" className="chat-primary" disabled={!props.canSend} onClick={props.onSend}>
              Send ↑
            </button>
          )}
        </div>
      </div>
      <div className="chat-composer-actions">
        {launcher && (
          <button type="button" title="Search contacts, files, discussions, and email (Shift+Enter)" disabled={text.trim() === ""} onClick={props.onSearch}>
            Search Kova <kbd>{chordLabel("Shift+Enter", "window")}</kbd>
          </button>
        )}
        <button type="button" disabled={running} onClick={desktop.choose}>
          {desktop.windows.length > 0 ? `Mac apps · ${desktop.windows.length}` : "Mac apps"}
        </button>
        {props.apps && (
          <button type="button" aria-pressed={props.apps.open} disabled={running} onClick={props.apps.toggle}>
            Chat apps
          </button>
        )}
        {props.pdf && <PdfButton running={running} {...props.pdf} />}
        {props.skills && (
          <button type="button" aria-pressed={props.skills.open} disabled={running} onClick={props.skills.toggle}>
            Skills
          </button>
        )}
        <button type="button" disabled={running} onClick={props.onAttachClipboard}>
          <span className="chat-plus">＋</span>{" Attach clipboard"}
        </button>
        {!queued && (
          <span className="chat-composer-hint">
            <kbd>{launcher ? "Enter" : SEND_CHORD}</kbd> to {running ? "queue" : "send"}
          </span>
        )}
      </div>
    </section>
  );
}

function PdfButton({ running, reading, choose }: { running: boolean; reading: boolean; choose: (file: File) => void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        hidden
        aria-label="Attach PDF file"
        accept=".pdf,application/pdf"
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Reset, so that choosing the same file again is a change too.
          event.target.value = "";
          if (file) choose(file);
        }}
      />
      <button type="button" disabled={running || reading} onClick={() => input.current?.click()}>
        {reading ? "Reading PDF…" : "+ PDF"}
      </button>
    </>
  );
}
