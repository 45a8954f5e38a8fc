import { MediaThumbnail } from "./MediaThumbnail";
import { validMedia } from "./media";
import type { Highlight, ReleaseEntry, ReleaseNotes } from "./types";
import { formatDate } from "./dates";

function HighlightRow({ highlight }: { highlight: Highlight }) {
  const media = validMedia(highlight.screenshot);
  return (
    <div className="highlight-row">
      {media ? <MediaThumbnail media={media} feature={highlight.feature} /> : null}
      <details>
        <summary>
          <strong>{highlight.feature}</strong>{" "}
          <span className="details-hint" title={highlight.detail}>
            Details
          </span>{" "}
          <span className="benefit">{highlight.benefit}</span>
        </summary>
        <p>{highlight.detail}</p>
      </details>
    </div>
  );
}

export function ReleaseSection({ entry, publishedAt }: { entry: ReleaseEntry; publishedAt?: number | null }) {
  const highlights = entry.highlights ?? {};
  return (
    <section className="release-section" aria-label={`Release ${entry.version}`}>
      <h3>{entry.version}</h3>
      {publishedAt != null ? (
        <time dateTime={new Date(publishedAt * 1000).toISOString()}>{formatDate(publishedAt)}</time>
      ) : null}
      {entry.notes.length === 0 ? (
        <p className="no-notes">No published notes for this release.</p>
      ) : (
        <ul>
          {entry.notes.map((note, index) => {
            const highlight = Object.prototype.hasOwnProperty.call(highlights, note) ? highlights[note] : undefined;
            return <li key={`${index}-${note}`}>{highlight ? <HighlightRow highlight={highlight} /> : note}</li>;
          })}
        </ul>
      )}
    </section>
  );
}

export function ReleaseList({ notes }: { notes: ReleaseNotes }) {
  const [first, ...rest] = notes.groups;
  if (!first) return null;
  const count = notes.groups.length;
  return (
    <section className="release-list" aria-label="Release notes">
      <h2>
        {notes.isUpgrade ? "Changes in this update" : "Release notes"}
        {notes.isUpgrade && notes.hasHistory ? (
          <span className="release-count"> {`${count} ${count === 1 ? "release" : "releases"}`}</span>
        ) : null}
      </h2>
      {notes.isUpgrade && !notes.hasHistory ? (
        <p className="history-missing">Full release history is unavailable from this feed.</p>
      ) : null}
      <ReleaseSection entry={first} publishedAt={notes.publishedAt} />
      {notes.isUpgrade ? (
        rest.map((entry) => <ReleaseSection key={entry.version} entry={entry} />)
      ) : rest.length > 0 ? (
        <details className="earlier-releases">
          <summary>Earlier releases ({rest.length})</summary>
          {rest.map((entry) => (
            <ReleaseSection key={entry.version} entry={entry} />
          ))}
        </details>
      ) : null}
    </section>
  );
}
