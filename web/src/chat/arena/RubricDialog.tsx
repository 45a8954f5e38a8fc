// The judge's rubric feedback for one workspace: read it, save it, and have
// the judge look at a pair again under the saved revision.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";
import { OverlayDialog } from "../reply/OverlayDialog";
import { snapshotOf, type JudgmentSnapshot } from "./JudgmentView";
import { readRound } from "./roundState";

export const MAX_CRITICISM = 1600;

interface Rubric {
  revision: number;
  criticism: string;
}

export interface RubricDialogProps {
  accountId: string;
  email: string;
  /** Opened from a verdict: the Arena to judge again and the revision that verdict used. */
  arenaId?: string;
  shownRevision?: number | null;
  onRejudged?: (snapshot: JudgmentSnapshot) => void;
  onSaved: () => void;
  close: () => void;
}

function readRubric(answer: unknown): Rubric | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as { revision?: unknown; criticism?: unknown };
  if (typeof value.revision !== "number") return null;
  return { revision: value.revision, criticism: typeof value.criticism === "string" ? value.criticism : "" };
}

export function RubricDialog(props: RubricDialogProps) {
  const { accountId, arenaId } = props;
  const [rubric, setRubric] = useState<Rubric | null>(null);
  const [text, setText] = useState("");
  const [loading, setLoading] = useState(true);
  const [operation, setOperation] = useState<"saving" | "rejudging" | null>(null);
  const [error, setError] = useState("");
  const ticket = useRef(0);

  const load = useCallback(async () => {
    const mine = ++ticket.current;
    setLoading(true);
    setError("");
    try {
      const read = readRubric(await call("utility_arena_rubric", { accountId, input: { action: "get" } }));
      if (mine !== ticket.current) return;
      if (!read) throw "The rubric could not be read.";
      setRubric(read);
      setText(read.criticism);
    } catch (failure) {
      if (mine === ticket.current) setError(errorText(failure));
    } finally {
      if (mine === ticket.current) setLoading(false);
    }
  }, [accountId]);

  useEffect(() => {
    void load();
    return () => {
      ticket.current += 1;
    };
  }, [load]);

  const trimmed = text.trim();
  const changed = rubric !== null && trimmed !== rubric.criticism;
  const busy = operation !== null;
  const canRejudge =
    Boolean(arenaId) && Boolean(props.onRejudged) && rubric !== null && (changed || rubric.revision > (props.shownRevision ?? -1));

  const save = async (): Promise<Rubric> => {
    const answer = readRubric(
      await call("utility_arena_rubric", { accountId, input: { action: "save", revision: rubric!.revision, criticism: trimmed, ...(arenaId ? { arenaId } : {}) } }),
    );
    if (!answer) throw "The rubric could not be read.";
    setRubric(answer);
    setText(answer.criticism);
    return answer;
  };

  const saveOnly = async () => {
    if (!changed || busy) return;
    const mine = ticket.current;
    setOperation("saving");
    setError("");
    try {
      await save();
      if (mine === ticket.current) props.onSaved();
    } catch (failure) {
      if (mine === ticket.current) setError(errorText(failure));
    } finally {
      if (mine === ticket.current) setOperation(null);
    }
  };

  const rejudge = async () => {
    if (!canRejudge || busy || !arenaId) return;
    const mine = ticket.current;
    setOperation("rejudging");
    setError("");
    let saved = false;
    try {
      let current = rubric!;
      if (changed) {
        current = await save();
        saved = true;
      }
      const answer = snapshotOf(arenaId, readRound(await call("utility_arena_action", { id: arenaId, input: { action: "rejudge", revision: current.revision } })));
      if (mine !== ticket.current) return;
      if (!answer || answer.judgment.feedbackRevision !== current.revision) throw "The revised verdict could not be confirmed.";
      props.onRejudged?.(answer);
      props.close();
    } catch (failure) {
      if (mine === ticket.current) setError(`${saved ? "Feedback was saved. " : ""}${errorText(failure)}`);
    } finally {
      if (mine === ticket.current) setOperation(null);
    }
  };

  return (
    <OverlayDialog
      name="Arena judge rubric"
      close={() => {
        if (!busy) props.close();
      }}
    >
      <form
        className="arena-rubric-dialog"
        onSubmit={(event) => {
          event.preventDefault();
          void saveOnly();
        }}
      >
        <header className="arena-dialog-head">
          <h2>Arena judge rubric</h2>
          <button type="button" disabled={busy} onClick={props.close}>
            Close
          </button>
        </header>
        <p className="arena-dialog-note">Fixed criteria account for 75% of the score. Haiku writes the remaining 25% for each question before reading the answers.</p>
        {loading ? (
          <p role="status">Loading your feedback…</p>
        ) : (
          error &&
          !rubric && (
            <p className="arena-dialog-error" role="alert">
              {error}{" "}
              <button type="button" className="arena-link" onClick={() => void load()}>
                Reload saved feedback
              </button>
            </p>
          )
        )}
        <label className="arena-dialog-field">
          <span>Feedback for Haiku</span>
          <textarea
            rows={4}
            maxLength={MAX_CRITICISM}
            placeholder="What should the question-specific criteria reward or penalize?"
            disabled={loading || busy || !rubric}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        <p className="arena-dialog-note">{`Private to you in ${props.email}. Applies to your next Arena pairs. Clear to reset.`}</p>
        {error && rubric && (
          <p className="arena-dialog-error" role="alert">
            {error}
          </p>
        )}
        {canRejudge && <p className="arena-dialog-note">Rejudging this pair uses two additional Haiku calls and keeps the earlier verdict.</p>}
        <div className="arena-dialog-buttons">
          {canRejudge && (
            <button type="button" disabled={busy} onClick={() => void rejudge()}>
              {operation === "rejudging" ? "Rejudging…" : changed ? "Save and rejudge this pair" : "Rejudge this pair"}
            </button>
          )}
          <button type="submit" className="chat-primary" disabled={!changed || busy}>
            {operation === "saving" ? "Saving…" : "Save feedback"}
          </button>
        </div>
      </form>
    </OverlayDialog>
  );
}
