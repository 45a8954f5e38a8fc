import { useEffect, useRef, useState } from "react";
import { Button, Dialog } from "../../ui";
import { invoke } from "./core";
import { mediaUrl, pictureUrl } from "./media";
import type { Screenshot } from "./types";

function useReducedMotion(): boolean {
  const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  const [reduced, setReduced] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const changed = () => setReduced(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, [query]);
  return reduced;
}

/** A screenshot enlarged, or a demo played, in a modal dialog. */
export function MediaDialog({ media, feature, onClose }: { media: Screenshot; feature: string; onClose: () => void }) {
  const playButton = useRef<HTMLButtonElement>(null);
  const video = useRef<HTMLVideoElement>(null);
  const reduced = useReducedMotion();
  const demo = media.demo;
  const [playing, setPlaying] = useState(Boolean(demo) && !reduced);
  const [failed, setFailed] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const [replay, setReplay] = useState(0);

  useEffect(() => {
    if (reduced) setPlaying(false);
  }, [reduced]);

  const fail = () => {
    setPlaying(false);
    setFailed(true);
  };
  const play = () => {
    setFailed(false);
    setPlaying(true);
    if (media.video && video.current) {
      video.current.currentTime = 0;
      void video.current.play()?.catch?.(() => {});
    } else {
      setReplay((n) => n + 1);
    }
  };
  const stop = () => {
    setPlaying(false);
    playButton.current?.focus();
  };
  const openGif = () => {
    if (!demo) return;
    setOpenFailed(false);
    invoke("utility_open_url", { input: { url: mediaUrl(demo, "gif") } }).catch(() => setOpenFailed(true));
  };

  const name = `${demo ? "Demo" : "Screenshot"} of ${feature}`;
  let body;
  if (demo && playing && media.video) {
    body = (
      <video
        ref={video}
        src={mediaUrl(media.video, "mp4")}
        poster={pictureUrl(media)}
        aria-label={media.alt}
        autoPlay
        controls
        muted
        playsInline
        onError={fail}
      />
    );
  } else if (demo && playing) {
    const gif = mediaUrl(demo, "gif");
    body = <img src={replay > 0 ? `${gif}?replay=${replay}` : gif} alt={media.alt} onError={fail} />;
  } else {
    body = <img src={pictureUrl(media)} alt={media.alt} referrerPolicy="no-referrer" />;
  }

  return (
    <Dialog label={name} size="wide" className="media-dialog" closeOnBackdrop onClose={onClose}>
      <header>
        <strong>{feature}</strong>
        <Button data-autofocus="" onClick={onClose}>
          Close
        </Button>
      </header>
      <div className="media-dialog-body">{body}</div>
      {demo ? (
        <footer>
          {media.video ? (
            <a
              href={mediaUrl(demo, "gif")}
              onClick={(event) => {
                event.preventDefault();
                openGif();
              }}
            >
              Open GIF
            </a>
          ) : null}
          {failed ? <span role="status">Demo couldn’t load.</span> : null}
          {openFailed ? <span role="status">Couldn’t open the GIF.</span> : null}
          <Button ref={playButton} onClick={play}>
            {playing ? "Replay" : failed ? "Retry demo" : "Play demo"}
          </Button>
          {playing ? <Button onClick={stop}>Stop</Button> : null}
        </footer>
      ) : null}
    </Dialog>
  );
}
