// Saves the editor's unfinished annotations to the core, one save per name
// at a time and never an older draft after a newer one.

import { invoke } from "./core";

const inProgress = new Map<string, Promise<void>>();
let currentFlush: (() => Promise<void>) | null = null;

const ignore = () => undefined;

/** The stored draft, once every save of that name still running has ended. */
export async function readDraft(name: string): Promise<string | null> {
  await inProgress.get(name)?.catch(ignore);
  const draft = await invoke("capture_draft", { name });
  return typeof draft === "string" ? draft : null;
}

/** Runs the open editor's pending save now. */
export async function flushDrafts(): Promise<void> {
  if (currentFlush) await currentFlush();
}

/** Flushes, then asks the core to open the latest screenshot. */
export async function reopenLast(): Promise<void> {
  await flushDrafts();
  await invoke("capture_reopen");
}

export interface DraftSaver {
  schedule: () => void;
  stop: () => void;
  flush: () => Promise<void>;
}

export const DRAFT_DELAY_MS = 350;

export function startDraftSaver(name: string, read: () => string | null, onError: (failure: unknown) => void): DraftSaver {
  let timer: number | null = null;
  let last: string | null = null;

  const flush = async () => {
    if (timer !== null) window.clearTimeout(timer);
    timer = null;
    const text = read();
    if (text === null) return;
    if (text === last) {
      await inProgress.get(name)?.catch(ignore);
      return;
    }
    last = text;
    const before = inProgress.get(name) ?? Promise.resolve();
    const save = before.catch(ignore).then(async () => {
      await invoke("capture_save_draft", { name, draft: text });
    });
    inProgress.set(name, save);
    try {
      await save;
    } catch (failure) {
      if (last === text) last = null;
      throw failure;
    } finally {
      if (inProgress.get(name) === save) inProgress.delete(name);
    }
  };
  const report = () => void flush().catch(onError);
  window.addEventListener("blur", report);
  window.addEventListener("pagehide", report);
  currentFlush = flush;

  return {
    flush,
    schedule() {
      if (timer !== null) window.clearTimeout(timer);
      timer = window.setTimeout(report, DRAFT_DELAY_MS);
    },
    stop() {
      window.removeEventListener("blur", report);
      window.removeEventListener("pagehide", report);
      if (currentFlush === flush) currentFlush = null;
      report();
    },
  };
}
