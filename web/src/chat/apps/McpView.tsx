// A tool call an app proposed in a reply. Nothing runs until the user presses
// "Run tool"; an app view loads in the widget frame and talks to the page
// through the MCP Apps bridge, and each tool call it asks for waits for the
// user's approval.

// First: the schema library must be set to run without eval before the MCP libraries build their schemas.
import "../visuals/schema";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { AppBridge, PostMessageTransport } from "@modelcontextprotocol/ext-apps/app-bridge";
import { errorText } from "../../launcher/core";
import "./apps.css";
import { VisualFallback } from "../reply/VisualFallback";
import { WidgetFrame } from "../widget/WidgetFrame";
import { APP_VIEW_MIME_TYPE, connectApp } from "./appConnection";
import { getChatApp, useChatApps } from "./catalogue";
import {
  clampViewHeight,
  parseProposal,
  resultReply,
  reviewedArguments,
  usableProposal,
  viewPolicy,
  type ToolResult,
  type ViewPolicy,
} from "./mcpProposal";

const MAX_VIEW_HTML = 4_194_304;
const MAX_SHOWN_RESULT = 16_000;
const DEFAULT_HEIGHT = 300;
type DisplayMode = "inline" | "fullscreen";

export interface McpViewProps {
  source: string;
  local: boolean;
  onReply?: (text: string, appId: string) => void;
  disabled: boolean;
}

interface RunResult {
  client: Client;
  result: ToolResult;
  html: string;
  policy: ViewPolicy;
  args: Record<string, unknown>;
}

interface PendingCall {
  name: string;
  text: string;
  decide: (allowed: boolean) => void;
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : errorText(failure);
}

function closeQuietly(client: Client | undefined): void {
  void client?.close().catch(() => undefined);
}

/** Opens the panel modal or in place; without the dialog methods (a test page) it only marks it open. */
function openDialog(dialog: HTMLDialogElement, modal: boolean): void {
  if (dialog.open) dialog.close?.();
  if (modal && typeof dialog.showModal === "function") dialog.showModal();
  else if (!modal && typeof dialog.show === "function") dialog.show();
  else dialog.setAttribute("open", "");
}

function decodeBase64(blob: string): string {
  return new TextDecoder().decode(Uint8Array.from(atob(blob), (char) => char.charCodeAt(0)));
}

interface ViewResource {
  uri: string;
  mimeType?: string;
  text?: string;
  blob?: string;
  _meta?: unknown;
}

async function readView(client: Client, uri: string): Promise<{ html: string; policy: ViewPolicy }> {
  const read = await client.readResource({ uri });
  const view = (read.contents as ViewResource[]).find((content) => content.uri === uri && (content.mimeType ?? "").replace(/\s/g, "") === APP_VIEW_MIME_TYPE);
  if (!view) throw new Error("The server did not return its advertised MCP App view.");
  const html = typeof view.text === "string" ? view.text : decodeBase64(view.blob ?? "");
  const policy = viewPolicy(view._meta);
  if (html.length > MAX_VIEW_HTML) throw new Error("The app view exceeds 4 MiB.");
  return { html, policy };
}

export function McpView({ source, local, onReply, disabled }: McpViewProps) {
  const apps = useChatApps();
  const proposal = useMemo(() => parseProposal(source), [source]);
  const usable = usableProposal(proposal, apps, local);
  const resetKey = `${source}\n${usable ? JSON.stringify(usable.app) : ""}`;

  const [mode, setMode] = useState<DisplayMode>("inline");
  const [initialized, setInitialized] = useState(false);
  const [approved, setApproved] = useState(false);
  const [height, setHeight] = useState(DEFAULT_HEIGHT);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const [run, setRun] = useState<RunResult | null>(null);
  const [pending, setPending] = useState<PendingCall | null>(null);
  const generation = useRef(0);
  const runningRef = useRef(false);
  const runRef = useRef<RunResult | null>(null);
  const pendingRef = useRef<PendingCall | null>(null);
  const bridgeRef = useRef<AppBridge | null>(null);
  const dialogRef = useRef<HTMLDialogElement>(null);
  const modalRef = useRef(false);
  const usableRef = useRef(usable);
  usableRef.current = usable;

  const declinePending = useCallback(() => {
    pendingRef.current?.decide(false);
    pendingRef.current = null;
    setPending(null);
  }, []);

  // Any change of the block, of the app or of its usability starts over.
  useEffect(() => {
    generation.current += 1;
    runningRef.current = false;
    if (modalRef.current && dialogRef.current) {
      openDialog(dialogRef.current, false);
      modalRef.current = false;
    }
    setMode("inline");
    setInitialized(false);
    setApproved(false);
    setHeight(DEFAULT_HEIGHT);
    setRunning(false);
    setError("");
    setRun(null);
    return () => {
      generation.current += 1;
      declinePending();
      closeQuietly(runRef.current?.client);
      runRef.current = null;
    };
  }, [resetKey, declinePending]);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (dialog && !dialog.open) openDialog(dialog, false);
  });

  const applyMode = useCallback((next: DisplayMode) => {
    const dialog = dialogRef.current;
    const modal = next === "fullscreen";
    if (dialog && modalRef.current !== modal) {
      openDialog(dialog, modal);
      modalRef.current = modal;
    }
    setMode(next);
    bridgeRef.current?.setHostContext({ theme: "dark", displayMode: next, availableDisplayModes: ["inline", "fullscreen"] });
  }, []);

  const runTool = async () => {
    const chosen = usableRef.current;
    if (runningRef.current || !chosen || !proposal) return;
    runningRef.current = true;
    const ticket = ++generation.current;
    setRunning(true);
    setError("");
    declinePending();
    closeQuietly(runRef.current?.client);
    runRef.current = null;
    setRun(null);
    setInitialized(false);
    let client: Client | undefined;
    try {
      client = await connectApp(chosen.app, false);
      if (ticket !== generation.current) {
        closeQuietly(client);
        return;
      }
      const result = (await client.callTool({ name: chosen.tool.name, arguments: proposal.arguments })) as Partial<ToolResult>;
      if (!Array.isArray(result.content)) throw new Error("The app did not return a tool result.");
      const view = chosen.tool.uri && !result.isError ? await readView(client, chosen.tool.uri) : { html: "", policy: { resources: [], connections: [] } };
      if (ticket !== generation.current) {
        closeQuietly(client);
        return;
      }
      const kept: RunResult = { client, result: result as ToolResult, html: view.html, policy: view.policy, args: proposal.arguments };
      runRef.current = kept;
      setRun(kept);
    } catch (failure) {
      closeQuietly(client);
      if (ticket === generation.current) setError(failureText(failure));
    } finally {
      if (ticket === generation.current) {
        runningRef.current = false;
        setRunning(false);
      }
    }
  };

  // The bridge lives as long as the frame of this run's view.
  const connectView = useCallback(
    (frame: Window) => {
      const current = runRef.current;
      const chosen = usableRef.current;
      if (!current || !chosen) return;
      const bridge = new AppBridge(
        null,
        { name: "Kova", version: "1" },
        { serverTools: {} },
        { hostContext: { theme: "dark", displayMode: "inline", availableDisplayModes: ["inline", "fullscreen"] } },
      );
      bridgeRef.current = bridge;
      bridge.onrequestdisplaymode = async ({ mode: asked }) => {
        const next: DisplayMode = asked === "fullscreen" ? "fullscreen" : "inline";
        applyMode(next);
        return { mode: next };
      };
      bridge.oninitialized = () => {
        void (async () => {
          await bridge.sendToolInput({ arguments: current.args });
          if (current.result.content.length > 0) await bridge.sendToolResult(current.result as Parameters<AppBridge["sendToolResult"]>[0]);
          setInitialized(true);
        })().catch((failure: unknown) => setError(failureText(failure)));
      };
      bridge.onsizechange = ({ height: asked }) => setHeight((before) => clampViewHeight(asked, before));
      const offeredToView = (name: string) => {
        const app = getChatApp(chosen.app.id);
        return app !== undefined && app.enabled.includes(name) && app.tools.some((tool) => tool.name === name && tool.view);
      };
      bridge.oncalltool = async (params) => {
        if (!offeredToView(params.name) || pendingRef.current) throw new Error("This tool is unavailable.");
        const text = reviewedArguments(params.arguments as Record<string, unknown> | undefined);
        const allowed = await new Promise<boolean>((decide) => {
          const waiting = { name: params.name, text, decide };
          pendingRef.current = waiting;
          setPending(waiting);
        });
        pendingRef.current = null;
        setPending(null);
        if (!allowed || !offeredToView(params.name)) throw new Error("Call declined.");
        const result = (await current.client.callTool({ name: params.name, arguments: JSON.parse(text) as Record<string, unknown> })) as Partial<ToolResult>;
        if (!Array.isArray(result.content)) throw new Error("No tool result.");
        return result as Awaited<ReturnType<NonNullable<AppBridge["oncalltool"]>>>;
      };
      void bridge.connect(new PostMessageTransport(frame, frame)).catch((failure: unknown) => setError(failureText(failure)));
      return () => {
        declinePending();
        bridgeRef.current = null;
        void bridge.close().catch(() => undefined);
      };
    },
    // A new run makes a new frame and a new bridge.
    [run, applyMode, declinePending],
  );

  if (!proposal || !usable) {
    return <VisualFallback label="App" reason="Connect this app and enable its tool in AI → Apps for this chat location." source={source} />;
  }
  const { app, tool } = usable;
  const origins = run ? [...new Set([...run.policy.resources, ...run.policy.connections])] : [];
  const waitsForApproval = run !== null && run.html !== "" && origins.length > 0 && !approved;
  const full = mode === "fullscreen";
  const shownResult = run ? JSON.stringify(run.result.content, null, 2).slice(0, MAX_SHOWN_RESULT) : "";

  return (
    <dialog
      ref={dialogRef}
      className={`chat-visual mcp-panel${full ? " mcp-panel-full" : ""}`}
      role={full ? "dialog" : "region"}
      aria-label={`${app.name} tool`}
      onCancel={(event) => {
        event.preventDefault();
        applyMode("inline");
      }}
    >
      <header className="mcp-panel-header">
        <span>{`${app.name} · ${tool.name}`}</span>
        {initialized && (
          <button type="button" onClick={() => applyMode(full ? "inline" : "fullscreen")}>
            {full ? "Back to chat" : "Expand app"}
          </button>
        )}
      </header>
      {!run && (
        <div className="mcp-proposal">
          <p>{`Send these arguments to ${new URL(app.url).host}`}</p>
          <pre>{JSON.stringify(proposal.arguments, null, 2)}</pre>
          <button type="button" className="chat-visual-run" disabled={running} onClick={() => void runTool()}>
            {running ? "Running…" : "Run tool"}
          </button>
        </div>
      )}
      {error && (
        <p className="mcp-panel-error" role="alert">
          {error}
        </p>
      )}
      {pending && (
        <div className="mcp-pending-call">
          <p>{`Allow ${pending.name}?`}</p>
          <pre>{pending.text}</pre>
          <div className="mcp-panel-buttons">
            <button type="button" className="chat-visual-run" onClick={() => pending.decide(true)}>
              Run tool
            </button>
            <button type="button" onClick={() => pending.decide(false)}>
              Decline
            </button>
          </div>
        </div>
      )}
      {waitsForApproval && (
        <div className="mcp-origins">
          <p>{`This view requests access to ${origins.join(", ")}.`}</p>
          <button type="button" className="chat-visual-run" disabled={local} onClick={() => setApproved(true)}>
            Load connected view
          </button>
        </div>
      )}
      {run && run.html !== "" && !waitsForApproval && (
        <WidgetFrame
          html={run.html}
          title={`${app.name} app`}
          policy={{ resources: run.policy.resources, connections: run.policy.connections }}
          height={height}
          onWindow={connectView}
        />
      )}
      {run && (
        <details className="mcp-result" open={run.html === ""}>
          <summary>Tool result</summary>
          <pre>{shownResult}</pre>
        </details>
      )}
      {run && onReply && (
        <button type="button" className="chat-visual-run" disabled={disabled} onClick={() => onReply(resultReply(app.name, tool.name, run.result), app.id)}>
          Use result in chat
        </button>
      )}
    </dialog>
  );
}
