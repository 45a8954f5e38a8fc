// The model chosen for the next workspace message, shared by all windows
// through one storage key.

import { useCallback, useEffect, useState } from "react";
import { readStored, writeStored } from "../launcher/core";
import type { WorkspaceAccount } from "./types";

export const MODEL_KEY = "kova-workspace-ai-model";

export interface ModelOverride {
  conversationId: string;
  model: string;
}

/** The model for the next message: the conversation's override, the stored choice, the account's default, or none. */
export function modelForNextMessage(account: WorkspaceAccount | null, stored: string | null, override: ModelOverride | null, conversationId: string | null): string | null {
  const models = account?.models ?? [];
  const listed = (id: string | null | undefined) => (id ? models.find((model) => model.id === id)?.id ?? null : null);
  if (override && override.conversationId === conversationId) {
    const chosen = listed(override.model);
    if (chosen) return chosen;
  }
  return listed(stored) ?? listed(account?.model) ?? null;
}

export function useWorkspaceModel(account: WorkspaceAccount | null) {
  const [stored, setStored] = useState<string | null>(() => readStored(MODEL_KEY));
  useEffect(() => {
    setStored(readStored(MODEL_KEY));
    const changed = (event: StorageEvent) => {
      if (event.key === MODEL_KEY || event.key === null) setStored(readStored(MODEL_KEY));
    };
    window.addEventListener("storage", changed);
    return () => window.removeEventListener("storage", changed);
  }, []);
  const select = useCallback((id: string) => {
    writeStored(MODEL_KEY, id);
    setStored(id);
  }, []);
  return { stored, account, select };
}
