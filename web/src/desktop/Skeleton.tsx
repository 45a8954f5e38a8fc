import "./skeleton.css";

export interface SkeletonProps {
  label: string;
  rows?: number;
  variant?: "lines" | "list" | "messages";
  className?: string;
}

/** Loading placeholder: shimmering bars with a spoken label. */
export function Skeleton({ label, rows = 3, variant = "lines", className }: SkeletonProps) {
  const classes = ["kova-skeleton", `kova-skeleton-${variant}`, className].filter(Boolean).join(" ");
  return (
    <div className={classes} role="status" aria-live="polite">
      <span className="kova-sr-only">{label}</span>
      {Array.from({ length: rows }, (_, index) => (
        <span key={index} className="kova-skeleton-bar" aria-hidden="true" />
      ))}
    </div>
  );
}
