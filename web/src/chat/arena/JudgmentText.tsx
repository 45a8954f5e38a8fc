// What the judge said about one pair: the verdict, its reason and the rubric
// with each criterion's scores.

import { sideLetter, type ArenaJudgment } from "./types";

const score = (value: number | null | undefined) => (typeof value === "number" ? String(value) : "—");

function heading(judgment: ArenaJudgment): string {
  if (judgment.winner === "tie") return "Haiku judged a tie";
  if (judgment.winner === "abstain" || !judgment.winner) return "Haiku could not pick a winner";
  return `Haiku favors answer ${sideLetter(judgment.winner)}`;
}

export function JudgmentText({ judgment }: { judgment: ArenaJudgment }) {
  if (judgment.status === "pending") {
    return (
      <p className="arena-judgment-status" role="status">
        <span className="arena-spinner" aria-hidden="true" />
        Haiku is judging both answers…
      </p>
    );
  }
  if (judgment.status === "unavailable") {
    return (
      <p className="arena-judgment-status" role="status">
        {"Haiku judgment unavailable. "}
        {judgment.reason ?? ""}
      </p>
    );
  }
  const criteria = judgment.criteria ?? [];
  return (
    <div className="arena-judgment-text">
      <h3 className={`arena-verdict arena-verdict-${judgment.winner ?? "abstain"}`}>{heading(judgment)}</h3>
      {judgment.reason && <p className="arena-judgment-reason">{judgment.reason}</p>}
      {criteria.length > 0 && (
        <details className="arena-rubric">
          <summary>View rubric</summary>
          <p className="arena-rubric-scale">0 = missed · 1 = partly met · 2 = fully met</p>
          <ul>
            {criteria.map((criterion, index) => (
              <li key={index} className="arena-criterion">
                <span className="arena-criterion-label">{criterion.label}</span>
                <span className="arena-criterion-kind">
                  {criterion.kind === "fixed" ? "Fixed" : "Question-specific"}
                  {" · "}
                  {criterion.weight}%
                </span>
                <span className="arena-criterion-scores">{`A ${score(criterion.a)} · B ${score(criterion.b)}`}</span>
                {criterion.reason && <span className="arena-criterion-reason">{criterion.reason}</span>}
              </li>
            ))}
          </ul>
          <p className="arena-rubric-model">
            {judgment.model ?? ""}
            {" · "}
            {judgment.rubricVersion ?? ""}
            {typeof judgment.feedbackRevision === "number" ? ` · Your feedback v${judgment.feedbackRevision}` : ""}
          </p>
        </details>
      )}
    </div>
  );
}
