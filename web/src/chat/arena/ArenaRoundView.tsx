// The round on screen in place of new transcript entries: the question, the
// two answers side by side, the judge's verdict and the preference vote.

import { ReplyContent } from "../reply/ReplyContent";
import { ResponseMetricsView } from "../reply/ResponseMetricsView";
import type { ChatMessage, WorkspaceAccount } from "../types";
import { JudgmentView, type JudgmentSnapshot } from "./JudgmentView";
import { bothComplete } from "./roundState";
import { sideLetter, type ArenaDecision, type ArenaJudgment, type ArenaRound, type ArenaSide } from "./types";

export interface ArenaRoundViewProps {
  round: ArenaRound;
  account: WorkspaceAccount | null;
  /** A decision or a queue edit runs. */
  changing: boolean;
  snapshot: JudgmentSnapshot | null;
  setSnapshot: (snapshot: JudgmentSnapshot) => void;
  decide: (action: ArenaDecision) => void;
  onFeedback: (arenaId: string, shown: ArenaJudgment) => void;
  onCopy: (text: string) => void;
  onOpenUrl: (url: string) => void;
}

function modelLabel(account: WorkspaceAccount | null, model: string | undefined, side: ArenaSide): string {
  if (model) return account?.models?.find((item) => item.id === model)?.label ?? model;
  return `Answer ${sideLetter(side)}`;
}

function SideView({ side, props }: { side: ArenaSide; props: ArenaRoundViewProps }) {
  const { round, changing } = props;
  const state = round.sides[side];
  const lead = round.lead === side;
  const running = state.status === "running";
  const message: ChatMessage = { id: `${round.requestId}-${side}`, role: "assistant", content: state.text, status: running ? "streaming" : "complete" };
  return (
    <article className={`arena-side${lead ? " arena-side-lead" : ""}`} aria-label={`Answer ${sideLetter(side)}`} data-status={state.status}>
      <header className="arena-side-head">
        <span className="arena-side-letter">{sideLetter(side)}</span>
        <span className="arena-side-model">{modelLabel(props.account, state.model, side)}</span>
        {lead && (
          <span className="arena-lead" title="First to deliver visible text">
            First to reply
          </span>
        )}
      </header>
      <div className="arena-side-body">
        {state.text !== "" ? (
          <ReplyContent message={message} onCopy={props.onCopy} onOpenUrl={props.onOpenUrl} busy />
        ) : running ? (
          <p className="arena-waiting">
            <span className="arena-spinner" aria-hidden="true" />
            Waiting for first text…
          </p>
        ) : (
          <p className="arena-waiting">No answer received</p>
        )}
        {state.status === "truncated" && <p className="chat-entry-note">Output limit reached</p>}
        {state.status === "interrupted" && state.text !== "" && <p className="chat-entry-note">Response interrupted</p>}
      </div>
      <footer className="arena-side-foot">
        {state.metrics && <ResponseMetricsView metrics={state.metrics} />}
        <button
          type="button"
          className="arena-choose"
          disabled={changing || state.text.trim() === "" || !round.arenaId}
          onClick={() => props.decide({ action: "choose", side })}
        >
          Continue with {sideLetter(side)}
        </button>
      </footer>
    </article>
  );
}

export function ArenaRoundView(props: ArenaRoundViewProps) {
  const { round, changing } = props;
  const complete = bothComplete(round);
  const judgment = round.judgment;
  const showJudgment = (judgment && judgment.status !== "pending") || complete;
  return (
    <div className="arena-round">
      <article className="chat-entry chat-entry-user" data-status="complete">
        <header className="chat-speaker">You</header>
        <div className="chat-reply chat-reply-plain">{round.prompt}</div>
      </article>
      <section className="arena-pair" aria-label="Arena comparison">
        <SideView side="a" props={props} />
        <SideView side="b" props={props} />
      </section>
      {showJudgment && (
        <JudgmentView
          arenaId={round.arenaId}
          judgment={judgment ?? { status: "pending" }}
          previousJudgments={round.previousJudgments}
          judgeEnabled={props.account?.arenaJudgeEnabled === true}
          snapshot={props.snapshot}
          setSnapshot={props.setSnapshot}
          onFeedback={(shown) => props.onFeedback(round.arenaId, shown)}
        />
      )}
      {complete && (
        <section className="arena-preference" aria-label="Answer preference">
          {round.vote ? (
            <p className="arena-voted">{round.vote === "tie" ? "Tie recorded" : `You preferred answer ${sideLetter(round.vote)}`}</p>
          ) : (
            <>
              <p>Which answer was better?</p>
              <div className="arena-vote-buttons">
                <button type="button" disabled={changing} onClick={() => props.decide({ action: "vote", vote: "a" })}>
                  Prefer A
                </button>
                <button type="button" disabled={changing} onClick={() => props.decide({ action: "vote", vote: "b" })}>
                  Prefer B
                </button>
                <button type="button" disabled={changing} onClick={() => props.decide({ action: "vote", vote: "tie" })}>
                  Tie
                </button>
              </div>
            </>
          )}
        </section>
      )}
    </div>
  );
}
