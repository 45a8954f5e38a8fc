// The small panel above a local chat: which server and model answer, the
// detected servers, another port, and the model choice.

import { useEffect, useState } from "react";
import { Button, Select } from "../../ui";
import { OLLAMA_PORT, type LocalModelServer } from "./useLocalModelServer";
import "./local-server.css";

export interface LocalServerPanelProps {
  server: LocalModelServer;
  busy: boolean;
  onReveal: () => void;
}

function kind(port: number, detected: readonly number[]): string {
  if (port === OLLAMA_PORT) return "Ollama";
  return detected.includes(port) ? "Burrow" : "Local server";
}

export function LocalServerPanel({ server, busy, onReveal }: LocalServerPanelProps) {
  const [entered, setEntered] = useState(String(server.port));
  useEffect(() => setEntered(String(server.port)), [server.port]);
  const summary = `${kind(server.port, server.burrowPorts)}${server.model ? ` · ${server.model}` : ""} · 127.0.0.1:${server.port}`;
  return (
    <div className="utility-local-server">
      <details>
        <summary>{summary}</summary>
        <div className="utility-local-server-body">
          {server.burrowPorts.length > 0 && (
            <div role="group" aria-label="Detected servers" className="utility-local-server-detected">
              {[OLLAMA_PORT, ...server.burrowPorts].map((port) => (
                <Button key={port} small aria-pressed={port === server.port} disabled={busy} onClick={() => void server.refresh(port, false)}>
                  {`${port === OLLAMA_PORT ? "Ollama" : "Burrow"} · ${port}`}
                </Button>
              ))}
            </div>
          )}
          {/* The page checks the port itself, so an out-of-range port gets its sentence rather than the web view's bubble. */}
          <form
            className="utility-local-server-port"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              const port = Number(entered);
              void server.refresh(port, port === server.port);
            }}
          >
            <label className="ui-field ui-field-inline">
              <span>Server port</span>
              <input
                className="ui-input"
                type="text"
                inputMode="numeric"
                name="Local server port"
                aria-label="Local server port"
                autoComplete="off"
                spellCheck={false}
                maxLength={5}
                value={entered}
                disabled={busy}
                onChange={(event) => setEntered(event.target.value)}
              />
            </label>
            <Button type="submit" small disabled={busy}>
              Refresh models
            </Button>
          </form>
          <p className="utility-local-server-note">Start Ollama or enable an OpenAI-compatible local server. Kova also looks for running Burrow servers.</p>
          {server.options.length > 1 && (
            <div role="group" aria-label="Model" className="ui-field ui-field-inline utility-local-server-models">
              <span>Model</span>
              <Select label="Model" value={server.model ?? ""} options={server.options.map((option) => ({ value: option, label: option }))} disabled={busy} onChange={server.select} />
            </div>
          )}
          <Button small kind="quiet" className="utility-local-server-reveal" onClick={onReveal}>
            Show chat storage in Finder ↗
          </Button>
        </div>
      </details>
      {server.status !== "" && <p role="status">{server.status}</p>}
    </div>
  );
}
