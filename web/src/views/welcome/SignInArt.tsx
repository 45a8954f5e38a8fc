import { useRef, type PointerEvent, type ReactNode } from "react";

const reducedMotion = () =>
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

/** One bird of the flock: an egg-shaped body in one of the egg colours. */
function Bird({ x, y, colour, tilt, children }: { x: number; y: number; colour: string; tilt: number; children?: ReactNode }) {
  return (
    <g transform={`translate(${x} ${y}) rotate(${tilt})`}>
      <ellipse cx="0" cy="0" rx="78" ry="92" fill={colour} />
      <path d="M-58 10c-30 6-46 30-40 52 22-4 40-20 46-40z" fill={colour} className="welcome-art-wing" />
      <circle cx="26" cy="-34" r="9" className="welcome-art-ink" />
      <circle cx="29" cy="-37" r="3" fill="#fffaf0" />
      <path d="M62 -22l34 10-34 12z" fill="#f3b54a" />
      <path d="M-18 88l-8 26M18 88l8 26" className="welcome-art-legs" />
      {children}
    </g>
  );
}

function Flock() {
  return (
    <g>
      <Bird x={300} y={318} colour="#88c8e1" tilt={-4}>
        {/* a brief under the wing */}
        <g transform="translate(-132 -18) rotate(-10)">
          <rect width="76" height="96" rx="8" fill="#fffaf0" className="welcome-art-paper" />
          <path d="M14 22h48M14 40h48M14 58h32" className="welcome-art-lines" />
        </g>
      </Bird>
      <Bird x={560} y={292} colour="#f39a83" tilt={3}>
        {/* a speech bubble */}
        <g transform="translate(-40 -210)">
          <path d="M0 20a20 20 0 0 1 20-20h100a20 20 0 0 1 20 20v46a20 20 0 0 1-20 20H52l-24 22 4-22H20A20 20 0 0 1 0 66z" fill="#fffaf0" className="welcome-art-paper" />
          <circle cx="42" cy="43" r="7" className="welcome-art-ink" />
          <circle cx="70" cy="43" r="7" className="welcome-art-ink" />
          <circle cx="98" cy="43" r="7" className="welcome-art-ink" />
        </g>
      </Bird>
      <Bird x={820} y={326} colour="#a7c99a" tilt={-2}>
        {/* a folder */}
        <g transform="translate(40 30) rotate(8)">
          <path d="M0 10a10 10 0 0 1 10-10h34l12 14h54a10 10 0 0 1 10 10v62a10 10 0 0 1-10 10H10A10 10 0 0 1 0 86z" fill="#f3b54a" />
        </g>
      </Bird>
    </g>
  );
}

function Hatchling() {
  return (
    <g transform="translate(560 300)">
      <ellipse cx="0" cy="-34" rx="112" ry="122" fill="#f6d86b" />
      <circle cx="38" cy="-76" r="11" className="welcome-art-ink" />
      <circle cx="42" cy="-80" r="4" fill="#fffaf0" />
      <path d="M88 -62l40 12-40 14z" fill="#f3a24a" />
      {/* the lower shell in the egg's colours; the bands follow its outline */}
      <path d="M-150 20l30-26 34 30 36-32 40 30 36-32 38 30 36-30 30 28c0 96-66 150-140 150s-140-54-140-148z" fill="#88c8e1" />
      <path d="M-144 66Q-10 76 124 66L118 82 111 98Q-10 108-131 98L-139 82z" fill="#f39a83" />
      <path d="M-113 124Q-10 134 93 124L80 136 63 148Q-10 158-84 148L-100 136z" fill="#a7c99a" />
      <path d="M-210 -150l14 28 30 4-22 20 6 30-28-14-28 14 6-30-22-20 30-4z" fill="#f3b54a" className="welcome-art-spark" />
      <path d="M200 -120l10 20 22 3-16 15 4 22-20-10-20 10 4-22-16-15 22-3z" fill="#f39a83" className="welcome-art-spark" />
    </g>
  );
}

/** The step art: a working flock, or a hatchling once connected. */
export function SignInArt({ complete }: { complete: boolean }) {
  const art = useRef<HTMLDivElement | null>(null);
  // The lean is written through the style object: the page's policy admits
  // no style attributes.
  const lean = (degrees: number) => {
    if (art.current) art.current.style.transform = degrees ? `rotate(${degrees}deg)` : "";
  };
  const onMove = (event: PointerEvent<HTMLDivElement>) => {
    if (complete || event.pointerType !== "mouse" || reducedMotion()) return;
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    const position = (event.clientX - box.left) / box.width - 0.5;
    lean(3 * position);
  };
  return (
    <div
      ref={art}
      className={complete ? "welcome-art welcome-art-complete" : "welcome-art"}
      onPointerMove={onMove}
      onPointerLeave={() => lean(0)}
      aria-hidden="true"
    >
      <svg viewBox="0 0 1100 550" width="1100" height="550">
        <rect width="1100" height="550" className="welcome-art-sky" />
        <circle cx="930" cy="118" r="58" className="welcome-art-sun" />
        <path d="M0 430c160-70 300-80 460-40s330 30 640-30v190H0z" className="welcome-art-far" />
        <path d="M0 470c220-50 420-40 600 0s330 20 500-10v90H0z" className="welcome-art-near" />
        {complete ? <Hatchling /> : <Flock />}
      </svg>
    </div>
  );
}
