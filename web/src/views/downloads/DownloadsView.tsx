import { useEffect, useState } from "react";
import { errorText, invoke, isDesktop, listen, type Unlisten } from "./core";
import "./downloads.css";

export interface DownloadItem {
  id: string;
  name: string;
  status: "downloading" | "complete" | "failed" | string;
}

/** This run's downloads of the workspace window, newest first; the core keeps the list. */
export function DownloadsView() {
  // Null until the core answered: an unknown list is not an empty one.
  const [items, setItems] = useState<DownloadItem[] | null>(null);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    let latest = 0;
    let unlisten: Unlisten | null = null;
    const fetchList = () => {
      const request = ++latest;
      invoke("list_downloads").then(
        (answer) => {
          if (!live || request !== latest) return;
          setItems(Array.isArray(answer) ? (answer as DownloadItem[]) : []);
          setError("");
        },
        (failure: unknown) => {
          if (live && request === latest) setError(errorText(failure));
        },
      );
    };
    listen("downloads-changed", () => {
      if (live) fetchList();
    }).then(
      (stop) => {
        if (!live) return void stop().catch(() => {});
        unlisten = stop;
        fetchList();
      },
      (failure: unknown) => {
        if (live) setError(errorText(failure));
      },
    );
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, []);

  const reveal = (id: string) => {
    setError("");
    invoke("reveal_download", { id }).catch((failure: unknown) => setError(errorText(failure)));
  };

  return (
    <div className="desktop-shell downloads">
      <main className="downloads-main">
        <header>
          <h1>Downloads</h1>
          <p>Files saved to your Mac’s Downloads folder.</p>
        </header>
        {error ? (
          <p className="error" role="alert">
            {error}
          </p>
        ) : null}
        {items === null ? null : items.length === 0 ? (
          <p className="downloads-empty">No downloads this session. Open a file in your workspace to download it.</p>
        ) : (
          <ul className="downloads-list">
            {[...items].reverse().map((item) => (
              <li key={item.id} className={`download-item ${item.status}`}>
                <strong className="download-name">{item.name}</strong>
                <div className="download-status" role="status">
                  {item.status === "downloading" ? (
                    <>
                      <span>Downloading…</span>
                      <progress aria-label={`Downloading ${item.name}`} />
                    </>
                  ) : item.status === "complete" ? (
                    <>
                      <span>Saved to Downloads</span>
                      <button type="button" onClick={() => reveal(item.id)}>
                        Reveal in Finder
                      </button>
                    </>
                  ) : (
                    <span>Download failed. Return to the file and try again.</span>
                  )}
                </div>
              </li>
            ))}
          </ul>
        )}
      </main>
    </div>
  );
}
