// The judge's verdict on a pair, in a round or under a saved turn: it keeps
// asking while the verdict is pending, lists earlier verdicts, and opens the
// rubric dialog for feedback.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { JudgmentText } from "./JudgmentText";
import { readRound } from "./roundState";
import type { ArenaJudgment, ArenaRound } from "./types";

export const JUDGMENT_POLL_MS = 3000;
export const JUDGMENT_POLL_ATTEMPTS = 40;

/** A newer snapshot of the Arena, fetched here or by a rejudge. */
export interface JudgmentSnapshot {
  arenaId: string;
  judgment: ArenaJudgment;
  previousJudgments: ArenaJudgment[];
}

export interface JudgmentViewProps {
  arenaId: string;
  judgment: ArenaJudgment;
  previousJudgments?: ArenaJudgment[];
  /** Under a saved turn rather than in a live round. */
  saved?: boolean;
  judgeEnabled: boolean;
  snapshot: JudgmentSnapshot | null;
  setSnapshot: (snapshot: JudgmentSnapshot) => void;
  onFeedback: (shown: ArenaJudgment) => void;
}

const revisionOf = (judgment: ArenaJudgment) => (typeof judgment.feedbackRevision === "number" ? judgment.feedbackRevision : -1);

export function snapshotOf(arenaId: string, round: ArenaRound | null): JudgmentSnapshot | null {
  if (!round?.judgment) return null;
  return { arenaId, judgment: round.judgment, previousJudgments: round.previousJudgments ?? [] };
}

export function JudgmentView(props: JudgmentViewProps) {
  const { arenaId, judgment, snapshot } = props;
  const own = snapshot && snapshot.arenaId === arenaId ? snapshot : null;
  const useSnapshot =
    own !== null && (revisionOf(own.judgment) > revisionOf(judgment) || (revisionOf(own.judgment) === revisionOf(judgment) && judgment.status === "pending"));
  const shown = useSnapshot ? own.judgment : judgment;
  const earlier = (useSnapshot ? own.previousJudgments : props.previousJudgments) ?? [];

  const polling = shown.status === "pending" && (props.saved === true || useSnapshot);
  const [attempts, setAttempts] = useState(0);
  const [round, setRound] = useState(0);
  const busy = useRef(false);
  const setSnapshotRef = useRef(props.setSnapshot);
  setSnapshotRef.current = props.setSnapshot;
  const shownRevision = revisionOf(shown);

  const poll = useCallback(async () => {
    if (busy.current || document.hidden) return;
    busy.current = true;
    try {
      const answer = snapshotOf(arenaId, readRound(await call("utility_arena_action", { id: arenaId, input: { action: "judgment" } })));
      if (answer && answer.judgment.status !== "pending" && revisionOf(answer.judgment) >= shownRevision) {
        setSnapshotRef.current(answer);
        return;
      }
    } catch {
      // A failed call counts as an attempt like any other.
    } finally {
      busy.current = false;
    }
    setAttempts((count) => count + 1);
  }, [arenaId, shownRevision]);

  const exhausted = attempts >= JUDGMENT_POLL_ATTEMPTS;
  useEffect(() => {
    if (!polling || exhausted) return;
    void poll();
    const timer = window.setInterval(() => void poll(), JUDGMENT_POLL_MS);
    const visible = () => {
      if (!document.hidden) void poll();
    };
    document.addEventListener("visibilitychange", visible);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", visible);
    };
  }, [exhausted, poll, polling, round]);

  const canFeedback = props.judgeEnabled && shown.status !== "pending" && (shown.status === "complete" || earlier.some((item) => item.status === "complete"));

  return (
    <section className="arena-judgment" aria-label="Arena judgment">
      <JudgmentText judgment={shown} />
      {polling && exhausted && (
        <p className="arena-judgment-late">
          {"The verdict has not arrived. "}
          <button
            type="button"
            className="arena-link"
            onClick={() => {
              setAttempts(0);
              setRound((value) => value + 1);
            }}
          >
            Check again
          </button>
        </p>
      )}
      {earlier.length > 0 && (
        <details className="arena-earlier">
          <summary>{`Earlier verdicts (${earlier.length})`}</summary>
          {earlier.map((item, index) => (
            <div key={index} className="arena-earlier-item">
              <p className="arena-earlier-label">{index === earlier.length - 1 ? "Original verdict" : `Feedback v${item.feedbackRevision ?? ""}`}</p>
              <JudgmentText judgment={item} />
            </div>
          ))}
        </details>
      )}
      {canFeedback && (
        <button type="button" className="arena-feedback" onClick={() => props.onFeedback(shown)}>
          Give rubric feedback
        </button>
      )}
    </section>
  );
}
