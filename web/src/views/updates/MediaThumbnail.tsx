import { useEffect, useRef, useState } from "react";
import { MediaDialog } from "./MediaDialog";
import { pictureUrl } from "./media";
import type { Screenshot } from "./types";

const AUTO_RETRY_MS = 5000;

/** The picture of a highlight; opens the dialog, retries a picture that failed. */
export function MediaThumbnail({ media, feature }: { media: Screenshot; feature: string }) {
  const [retry, setRetry] = useState(0);
  const [failed, setFailed] = useState(false);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const failures = useRef(0);

  const again = () => {
    setFailed(false);
    setRetry((n) => n + 1);
  };

  useEffect(() => {
    if (!failed) return;
    const timer = failures.current === 1 ? window.setTimeout(again, AUTO_RETRY_MS) : undefined;
    window.addEventListener("online", again);
    window.addEventListener("focus", again);
    return () => {
      if (timer !== undefined) window.clearTimeout(timer);
      window.removeEventListener("online", again);
      window.removeEventListener("focus", again);
    };
  }, [failed]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  if (failed) {
    return (
      <button type="button" ref={button} className="note-thumbnail" aria-label={`Retry screenshot of ${feature}`} onClick={again}>
        Retry image
      </button>
    );
  }
  const demo = Boolean(media.demo);
  return (
    <>
      <button
        type="button"
        ref={button}
        className={demo ? "note-thumbnail has-demo" : "note-thumbnail"}
        aria-label={demo ? `View demo of ${feature}` : `Enlarge screenshot of ${feature}`}
        onClick={() => setOpen(true)}
      >
        <img
          src={pictureUrl(media, retry)}
          alt=""
          loading="lazy"
          decoding="async"
          referrerPolicy="no-referrer"
          onError={() => {
            failures.current += 1;
            setFailed(true);
          }}
        />
        {demo ? <span className="demo-badge">▶ Demo</span> : null}
      </button>
      {open ? <MediaDialog media={media} feature={feature} onClose={close} /> : null}
    </>
  );
}
