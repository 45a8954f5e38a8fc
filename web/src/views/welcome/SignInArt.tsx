import { useState, type PointerEvent } from "react";

const reducedMotion = () =>
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

/** The step art: a working flock, or a hatchling once connected. */
export function SignInArt({ complete }: { complete: boolean }) {
  const [tilt, setTilt] = useState(0);
  const onMove = (event: PointerEvent<HTMLDivElement>) => {
    if (complete || event.pointerType !== "mouse" || reducedMotion()) return;
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    const position = (event.clientX - box.left) / box.width - 0.5;
    setTilt(3 * position);
  };
  return (
    <div
      className={complete ? "welcome-art welcome-art-complete" : "welcome-art"}
      onPointerMove={onMove}
      onPointerLeave={() => setTilt(0)}
      style={{ transform: `rotate(${tilt}deg)` }}
      aria-hidden="true"
    >
      <svg viewBox="0 0 1100 550" width="1100" height="550" role="img">
        <rect width="1100" height="550" rx="40" className="welcome-art-sky" />
        {complete ? (
          <g className="welcome-art-hatchling">
            <ellipse cx="550" cy="360" rx="150" ry="120" />
            <circle cx="550" cy="230" r="80" />
            <circle cx="580" cy="215" r="10" className="welcome-art-eye" />
          </g>
        ) : (
          <g className="welcome-art-flock">
            {[200, 400, 600, 800].map((x, i) => (
              <g key={x} transform={`translate(${x} ${300 + (i % 2) * 40})`}>
                <ellipse rx="70" ry="55" />
                <circle cx="30" cy="-60" r="35" />
              </g>
            ))}
          </g>
        )}
      </svg>
    </div>
  );
}
