// Mirrors the core's follow-up queue of the running reply: the queued
// question, whether an interruption is under way, and a question that was
// left unsent when its reply ended.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../launcher/commands";
import { errorText, listen, type Unlisten } from "../launcher/core";

export interface QueuedQuestion {
  id: string;
  text: string;
  pdfContext?: string;
}

export interface ChatQueueState {
  requestId: string;
  conversationId?: string | null;
  question: QueuedQuestion | null;
  steering: boolean;
  revision: number;
}

export interface ChatQueuePayload extends Partial<ChatQueueState> {
  unsent?: { id: string; text: string };
  failedQuestion?: { id: string; text: string };
  error?: string;
}

export type QueueAction = { action: "add"; question: QueuedQuestion } | { action: "steer"; id: string } | { action: "remove"; id: string };

export interface ChatQueue {
  question: QueuedQuestion | null;
  steering: boolean;
  changing: boolean;
  change: (action: QueueAction) => Promise<boolean>;
  unsent: { id: string; text: string } | null;
  dismissUnsent: () => void;
}

export function useChatQueue(enabled: boolean, requestId: string | null, conversationId: string | null, report: (text: string) => void): ChatQueue {
  const [state, setState] = useState<ChatQueueState | null>(null);
  const [unsent, setUnsent] = useState<{ conversationId: string | null; question: { id: string; text: string } } | null>(null);
  const [changing, setChanging] = useState(false);
  const changingRef = useRef(false);
  const current = useRef({ requestId, conversationId, report });
  current.current = { requestId, conversationId, report };

  const apply = useCallback((payload: ChatQueuePayload) => {
    const { requestId: request, conversationId: conversation } = current.current;
    if (payload.failedQuestion) {
      if (payload.conversationId && payload.conversationId === conversation) {
        current.current.report(`Follow-up “${payload.failedQuestion.text}”: ${payload.error ?? ""}`);
      }
      return;
    }
    if (payload.unsent && ((request && payload.requestId === request) || (conversation && payload.conversationId === conversation))) {
      setUnsent({ conversationId: payload.conversationId ?? conversation, question: payload.unsent });
    }
    if (request && payload.requestId === request && typeof payload.revision === "number") {
      const next: ChatQueueState = {
        requestId: payload.requestId,
        conversationId: payload.conversationId ?? null,
        question: payload.question ?? null,
        steering: payload.steering === true,
        revision: payload.revision,
      };
      setState((before) => (before && before.requestId === next.requestId && before.revision > next.revision ? before : next));
    }
  }, []);

  // The subscription, and a first look at the queue once it is in place.
  const [subscribed, setSubscribed] = useState(false);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    let unlisten: Unlisten | null = null;
    listen<ChatQueuePayload>("utility-chat-queue", (event) => {
      if (live && event.payload && typeof event.payload === "object") apply(event.payload);
    })
      .then((stop) => {
        unlisten = stop;
        if (live) setSubscribed(true);
        else void stop().catch(() => undefined);
      })
      .catch(() => undefined);
    return () => {
      live = false;
      setSubscribed(false);
      void unlisten?.().catch(() => undefined);
    };
  }, [apply, enabled]);

  useEffect(() => {
    if (!enabled || !subscribed || !requestId) return;
    call("utility_chat_queue", { requestId, input: { action: "get" } })
      .then((answer) => {
        if (answer && typeof answer === "object") apply(answer as ChatQueuePayload);
      })
      .catch(() => undefined);
  }, [apply, enabled, requestId, subscribed]);

  // Another conversation forgets the unsent question.
  useEffect(() => setUnsent(null), [conversationId]);

  const change = useCallback(
    async (action: QueueAction) => {
      const request = current.current.requestId;
      if (!request || changingRef.current) return false;
      const conversation = current.current.conversationId;
      changingRef.current = true;
      setChanging(true);
      try {
        const answer = await call("utility_chat_queue", { requestId: request, input: action });
        if (answer && typeof answer === "object") apply(answer as ChatQueuePayload);
        return true;
      } catch (failure) {
        if (current.current.requestId === request || current.current.conversationId === conversation) current.current.report(errorText(failure));
        return false;
      } finally {
        changingRef.current = false;
        setChanging(false);
      }
    },
    [apply],
  );

  const mine = state && requestId && state.requestId === requestId ? state : null;
  const unsentHere = unsent && unsent.conversationId === conversationId ? unsent.question : null;
  return {
    question: mine?.question ?? null,
    steering: mine?.steering ?? false,
    changing,
    change,
    unsent: unsentHere,
    dismissUnsent: useCallback(() => setUnsent(null), []),
  };
}
