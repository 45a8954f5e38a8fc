// The latest event payload per conversation, each numbered in order of
// arrival, so that an open that was under way while events arrived can
// merge them into what it fetched.

import type { ChatEventPayload } from "../types";

export const EVENT_CACHE_LIMIT = 20;

export interface CachedEvent {
  payload: ChatEventPayload;
  order: number;
}

export class EventCache {
  #entries = new Map<string, CachedEvent>();
  #order = 0;

  /** The number the next arrival gets minus one: how far the cache has come. */
  get reached(): number {
    return this.#order;
  }

  get(conversationId: string): CachedEvent | undefined {
    return this.#entries.get(conversationId);
  }

  /** Stores the payload; past the limit the oldest entry goes, unless it is the current conversation. */
  put(payload: ChatEventPayload, current: string | null): CachedEvent {
    this.#order += 1;
    const entry = { payload, order: this.#order };
    this.#entries.delete(payload.conversationId);
    this.#entries.set(payload.conversationId, entry);
    if (this.#entries.size > EVENT_CACHE_LIMIT) {
      const oldest = [...this.#entries.entries()].filter(([id]) => id !== current).sort((a, b) => a[1].order - b[1].order)[0];
      if (oldest) this.#entries.delete(oldest[0]);
    }
    return entry;
  }

  delete(conversationId: string): void {
    this.#entries.delete(conversationId);
  }

  clear(): void {
    this.#entries.clear();
  }
}
