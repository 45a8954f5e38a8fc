// The "Chat apps" panel, shown in place of the transcript: the connected apps,
// adding one by its address (with OAuth sign-in when it needs it), and the
// review of which of its tools the model may propose.

import { useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";
import { isLoopbackApp, normalizeAppUrl, normalizeAuthOrigins } from "./appAddress";
import { discoverAppTools } from "./appConnection";
import { saveChatApp, removeChatApp, useChatApps, type ChatApp } from "./catalogue";

// A public server of editable diagrams that needs no sign-in.
const PRESET = { label: "Excalidraw · editable diagrams", url: "https://mcp.excalidraw.com/mcp" };

export interface AppManagerProps {
  local: boolean;
  onUse: (app: ChatApp) => void;
  onClose: () => void;
}

interface Review {
  app: ChatApp;
  stored: boolean;
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : errorText(failure);
}

export function AppManager({ local, onUse, onClose }: AppManagerProps) {
  const apps = useChatApps();
  const listed = local ? apps.filter((app) => isLoopbackApp(app.url)) : apps;
  const [url, setUrl] = useState("");
  const [auth, setAuth] = useState(false);
  const [origins, setOrigins] = useState("");
  const [connecting, setConnecting] = useState(false);
  const [review, setReview] = useState<Review | null>(null);
  const [error, setError] = useState("");
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const fillForm = (app: ChatApp) => {
    setUrl(app.url);
    setAuth(app.auth);
    setOrigins(app.authOrigins.join("\n"));
  };

  const connect = async () => {
    if (connecting) return;
    setError("");
    setConnecting(true);
    try {
      const server = normalizeAppUrl(url.trim());
      const stored = apps.find((app) => app.url === server);
      if (local && !isLoopbackApp(server)) throw new Error("Connect a localhost app in On this Mac, or switch to Workspace.");
      const authOrigins = auth ? normalizeAuthOrigins(server, origins.split(/\s+/).filter((entry) => entry !== "")) : [];
      const found = await discoverAppTools(server, auth, authOrigins);
      if (!mounted.current) return;
      const offered = new Set(found.tools.map((tool) => tool.name));
      setReview({
        stored: stored !== undefined,
        app: {
          id: stored?.id ?? crypto.randomUUID(),
          url: server,
          auth,
          authOrigins,
          name: found.name,
          tools: found.tools,
          enabled: (stored?.enabled ?? []).filter((name) => offered.has(name)),
        },
      });
    } catch (failure) {
      if (mounted.current) setError(failureText(failure));
    } finally {
      if (mounted.current) setConnecting(false);
    }
  };

  const toggleTool = (name: string, on: boolean) => {
    setReview((current) => {
      if (!current) return current;
      const enabled = on ? [...current.app.enabled.filter((item) => item !== name), name] : current.app.enabled.filter((item) => item !== name);
      return { ...current, app: { ...current.app, enabled } };
    });
  };

  const saveTools = () => {
    if (!review) return;
    try {
      saveChatApp(review.app);
      setReview(null);
      setUrl("");
      setAuth(false);
      setOrigins("");
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  const disconnect = async () => {
    if (!review) return;
    setError("");
    try {
      if (review.app.auth) await call("utility_mcp_secret", { server: review.app.url, value: "" });
      removeChatApp(review.app.id);
      if (mounted.current) setReview(null);
    } catch (failure) {
      if (mounted.current) setError(failureText(failure));
    }
  };

  return (
    <section className="chat-apps" aria-label="Chat apps">
      <header className="chat-skills-header">
        <div>
          <h2>Chat apps</h2>
          <p>Choose which tools an app can offer. Each call asks for approval.</p>
        </div>
        <button type="button" onClick={onClose}>
          Back to chat
        </button>
      </header>
      {error && (
        <p className="chat-skills-error" role="alert">
          {error}
        </p>
      )}
      {review ? (
        <div className="chat-app-review">
          <div className="chat-app-identity">
            <strong>{review.app.name}</strong>
            <span>{review.app.url}</span>
            {review.app.auth && <span>{`Sign-in origins: ${[new URL(review.app.url).origin, ...review.app.authOrigins].join(", ")}`}</span>}
          </div>
          <div className="chat-app-tools">
            {review.app.tools.map((tool) => (
              <label key={tool.name} className="chat-app-tool">
                <input type="checkbox" checked={review.app.enabled.includes(tool.name)} onChange={(event) => toggleTool(tool.name, event.target.checked)} />
                <span className="chat-app-tool-name">{tool.name}</span>
                <span className="chat-app-tool-description">{tool.description}</span>
              </label>
            ))}
          </div>
          <div className="chat-app-buttons">
            <button type="button" className="chat-app-primary" onClick={saveTools}>
              Save tools
            </button>
            <button type="button" onClick={() => setReview(null)}>
              Cancel
            </button>
            {review.stored && (
              <>
                <button
                  type="button"
                  onClick={() => {
                    fillForm(review.app);
                    setReview(null);
                  }}
                >
                  Edit connection
                </button>
                <button type="button" className="chat-app-danger" onClick={() => void disconnect()}>
                  Disconnect
                </button>
              </>
            )}
          </div>
        </div>
      ) : (
        <>
          {listed.length > 0 && (
            <ul className="chat-app-list">
              {listed.map((app) => (
                <li key={app.id} className="chat-app-row">
                  <div className="chat-app-identity">
                    <strong>{app.name}</strong>
                    <span>{app.url}</span>
                  </div>
                  <button type="button" className="chat-app-primary" disabled={app.enabled.length === 0} onClick={() => onUse(app)}>
                    Use in next message
                  </button>
                  <button
                    type="button"
                    onClick={() => {
                      fillForm(app);
                      setReview({ app, stored: true });
                    }}
                  >
                    Manage
                  </button>
                </li>
              ))}
            </ul>
          )}
          <form
            className="chat-app-form"
            onSubmit={(event) => {
              event.preventDefault();
              void connect();
            }}
          >
            <h3>Add app</h3>
            {!local && (
              <button
                type="button"
                className="chat-app-preset"
                onClick={() => {
                  setUrl(PRESET.url);
                  setAuth(false);
                  setOrigins("");
                }}
              >
                {PRESET.label}
              </button>
            )}
            <label>
              Server URL
              <input
                type="url"
                value={url}
                placeholder={local ? "http://127.0.0.1:3000/mcp" : "https://mcp.example.com/mcp"}
                onChange={(event) => {
                  setUrl(event.target.value);
                  setOrigins("");
                }}
              />
            </label>
            <label className="chat-app-check">
              <input type="checkbox" checked={auth} onChange={(event) => setAuth(event.target.checked)} />
              Sign in with OAuth
            </label>
            {auth && (
              <label>
                Permitted sign-in origins
                <textarea rows={3} value={origins} placeholder="https://login.example.com" onChange={(event) => setOrigins(event.target.value)} />
                <small>
                  Leave blank for same-origin sign-in. For a public server, list each additional HTTPS origin permitted to receive discovery, registration and
                  token requests. Loopback sign-in stays on its original port.
                </small>
              </label>
            )}
            <button type="submit" className="chat-app-primary" disabled={connecting || url.trim() === ""}>
              {connecting ? "Connecting…" : "Connect and review tools"}
            </button>
          </form>
        </>
      )}
    </section>
  );
}
