// The title row's choice of workspace model (and answer mode) for the next message.

import { useEffect, useRef, useState } from "react";
import { OverlayDialog } from "./reply/OverlayDialog";
import type { WorkspaceAccount, WorkspaceModel } from "./types";

export interface ModelPickerProps {
  account: WorkspaceAccount;
  selected: string | null;
  onSelect: (id: string) => void;
  busy: boolean;
  arenaMode: boolean;
  onMode: (arena: boolean) => void;
  onLeaderboard: () => void;
  onFeedback: () => void;
}

const seconds = (ms: number | undefined) => (typeof ms === "number" ? `${(ms / 1000).toFixed(2)} s` : "–");
const rate = (value: number | undefined) => (typeof value === "number" ? String(Math.round(value)) : "–");

function byFinish(a: WorkspaceModel, b: WorkspaceModel): number {
  return (a.benchmark?.finishMs ?? Number.POSITIVE_INFINITY) - (b.benchmark?.finishMs ?? Number.POSITIVE_INFINITY);
}

export function ModelPicker({ account, selected, onSelect, busy, arenaMode, onMode, onLeaderboard, onFeedback }: ModelPickerProps) {
  const [open, setOpen] = useState(false);
  const chosenRadio = useRef<HTMLInputElement>(null);
  const models = account.models ?? [];
  const model = models.find((item) => item.id === selected) ?? null;

  useEffect(() => {
    if (busy) setOpen(false);
  }, [busy]);
  useEffect(() => {
    if (open) chosenRadio.current?.focus();
  }, [open]);

  if (!model || models.length === 0) {
    return (
      <span className="chat-model-label" title={account.model ?? ""}>
        {account.modelLabel}
        {account.webSearch ? " · Web search" : ""}
      </span>
    );
  }
  const shown = arenaMode ? "Arena" : model.label;
  return (
    <span className="chat-model-picker">
      <button
        type="button"
        className="chat-model-trigger"
        aria-label={`Choose workspace model, ${shown}`}
        aria-haspopup="dialog"
        disabled={busy}
        onClick={() => setOpen(true)}
      >
        {shown} <span aria-hidden="true">▾</span>
      </button>
      {account.webSearch && <span className="chat-model-search">Web search on</span>}
      {open && (
        <OverlayDialog name="Workspace model" close={() => setOpen(false)}>
          <div className="chat-overlay-head">
            <h2>Workspace model</h2>
            <button type="button" onClick={() => setOpen(false)}>
              Done
            </button>
          </div>
          {account.arenaEnabled && (
            <div role="group" aria-label="Answer mode" className="chat-model-modes">
              <button type="button" aria-pressed={!arenaMode} onClick={() => onMode(false)}>
                Single model
              </button>
              <button type="button" aria-pressed={arenaMode} onClick={() => onMode(true)}>
                Arena
              </button>
              {arenaMode && account.arenaJudgeEnabled && (
                <button
                  type="button"
                  onClick={() => {
                    setOpen(false);
                    onFeedback();
                  }}
                >
                  Judge rubric
                </button>
              )}
              {arenaMode && (
                <button type="button" onClick={onLeaderboard}>
                  Leaderboard ↗
                </button>
              )}
            </div>
          )}
          {arenaMode && (
            <p>
              Two models answer with web search. {account.arenaJudgeEnabled ? "Claude Haiku 5.5 recommends an answer using fixed and question-specific criteria. " : ""}
              You choose which answer to keep.
            </p>
          )}
          {account.webSearch && <p>Web search is on for every model.</p>}
          <fieldset className="chat-model-table">
            <legend>Model for your next message, fastest finish first</legend>
            <div className="chat-model-row chat-model-header" aria-hidden="true">
              <span>Model</span>
              <abbr title="Time to first visible token">TTFT</abbr>
              <abbr title="Visible delivery rate in reference tokens per second">tok/s</abbr>
              <abbr title="Fastest finish first">Finish ↑</abbr>
            </div>
            {[...models].sort(byFinish).map((item) => {
              const bench = item.benchmark;
              const described = `First token in ${seconds(bench?.ttftMs)}, ${rate(bench?.tokensPerSecond)} reference tokens per second, finished in ${seconds(bench?.finishMs)}`;
              return (
                <label key={item.id} className="chat-model-row">
                  <input
                    ref={item.id === model.id ? chosenRadio : undefined}
                    type="radio"
                    name="workspace-model"
                    aria-label={item.label}
                    aria-description={described}
                    checked={item.id === model.id && !arenaMode}
                    onChange={() => onSelect(item.id)}
                  />
                  <span>{item.label}</span>
                  <span>{seconds(bench?.ttftMs)}</span>
                  <span>{rate(bench?.tokensPerSecond)}</span>
                  <span>{seconds(bench?.finishMs)}</span>
                </label>
              );
            })}
          </fieldset>
          {account.modelBenchmark && <p className="chat-model-note">{account.modelBenchmark}</p>}
        </OverlayDialog>
      )}
    </span>
  );
}
