// An image stored with a workspace turn, fetched only when it comes near the
// visible part of the transcript.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { ExpandableImage } from "./ExpandableImage";

const NEAR_PX = 160;

export interface SavedChatImageProps {
  conversationId: string;
  turnId: string;
  index: number;
}

type Loaded = { state: "waiting" } | { state: "loading" } | { state: "ready"; data: string } | { state: "failed" };

export function SavedChatImage({ conversationId, turnId, index }: SavedChatImageProps) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "waiting" });
  const placeholder = useRef<HTMLSpanElement>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    setLoaded({ state: "loading" });
    try {
      const data = await call("utility_workspace_chat_image", { conversationId, turnId, index });
      if (live.current) setLoaded(typeof data === "string" ? { state: "ready", data } : { state: "failed" });
    } catch {
      if (live.current) setLoaded({ state: "failed" });
    }
  }, [conversationId, index, turnId]);

  useEffect(() => {
    if (loaded.state !== "waiting") return;
    const element = placeholder.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      void load();
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          observer.disconnect();
          void load();
        }
      },
      { rootMargin: `${NEAR_PX}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [load, loaded.state]);

  if (loaded.state === "ready") return <ExpandableImage path={loaded.data} label="Attached image" />;
  if (loaded.state === "failed") {
    return (
      <button type="button" className="chat-image-retry" onClick={() => void load()}>
        Reload attached image
      </button>
    );
  }
  return (
    <span ref={placeholder} className="chat-image-placeholder">
      Attached image
    </span>
  );
}
