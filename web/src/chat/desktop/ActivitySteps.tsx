// The desktop steps of one reply: what the model read or did in the chosen
// windows, and the approval of an action that waits for the user.

import { useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";
import { ExpandableImage } from "../reply/ExpandableImage";
import type { DesktopActivity } from "../types";
import { stepElementId, stepLabel, textOf } from "./desktopTools";

export interface ActivityStepsProps {
  steps: readonly DesktopActivity[];
  requestId: string | null;
  /** This reply is the active request and it is running. */
  active: boolean;
  /** The turn is complete with an answer that is not blank. */
  answerReady: boolean;
}

function Approval({ requestId, step }: { requestId: string; step: DesktopActivity }) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const answer = (allow: boolean) => {
    if (sending) return;
    setSending(true);
    setError("");
    call("utility_desktop_approval", { requestId, callId: step.id, allow })
      .catch((failure: unknown) => {
        setError(errorText(failure));
        setSending(false);
      });
  };
  return (
    <div className="desktop-step-approval">
      <div className="desktop-step-buttons">
        <button type="button" disabled={sending} onClick={() => answer(false)}>
          Deny
        </button>
        <button type="button" className="chat-primary" disabled={sending} onClick={() => answer(true)}>
          {step.focusesWindow === true ? "Allow and focus Reminders" : "Allow once"}
        </button>
      </div>
      {error && (
        <p className="desktop-step-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function StepList({ steps, requestId, active }: Omit<ActivityStepsProps, "answerReady">) {
  return (
    <ol className="desktop-steps" aria-label="Mac activity">
      {steps.map((step) => {
        const status = String(step.status ?? "");
        const window = textOf(step, "window");
        const image = textOf(step, "image");
        return (
          <li key={step.id} id={requestId ? stepElementId(requestId, step.id) : undefined} tabIndex={-1} className="desktop-step" data-status={status}>
            <div className="desktop-step-head">
              <span className="desktop-step-window">{window}</span>
              <span className="desktop-step-status">{stepLabel(status, active)}</span>
            </div>
            <p className="desktop-step-summary">{textOf(step, "summary")}</p>
            {status === "approval" && active && requestId && <Approval requestId={requestId} step={step} />}
            {image && <ExpandableImage path={image} label={`Appshot of ${window}`} />}
          </li>
        );
      })}
    </ol>
  );
}

export function ActivitySteps(props: ActivityStepsProps) {
  const { steps, active, answerReady } = props;
  if (steps.length === 0) return null;
  const folded = answerReady && !active && steps.every((step) => step.status === "done" && !textOf(step, "image"));
  if (!folded) return <StepList {...props} />;
  return (
    <details className="desktop-steps-folded">
      <summary>
        <span aria-hidden="true">{"✓ "}</span>
        {steps.length}
        {" Mac "}
        {steps.length === 1 ? "action" : "actions"}
        {" completed"}
      </summary>
      <StepList {...props} />
    </details>
  );
}
