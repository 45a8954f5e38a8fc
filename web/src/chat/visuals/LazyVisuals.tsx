// The reply visuals' code arrives only with a reply that holds one.

import { lazy, Suspense, type ReactNode } from "react";
import "./visuals.css";

const Chart = lazy(() => import("./chart/Chart").then((module) => ({ default: module.Chart })));
const Diagram = lazy(() => import("./diagram/Diagram").then((module) => ({ default: module.Diagram })));
const McpView = lazy(() => import("../apps/McpView").then((module) => ({ default: module.McpView })));
const Form = lazy(() => import("./form/Form").then((module) => ({ default: module.Form })));

function Loading({ text, children }: { text: string; children: ReactNode }) {
  return <Suspense fallback={<p className="chat-visual-receiving">{text}</p>}>{children}</Suspense>;
}

export function LazyChart({ source, inferred }: { source: string; inferred: boolean }) {
  return (
    <Loading text="Loading visual…">
      <Chart source={source} inferred={inferred} />
    </Loading>
  );
}

export function LazyDiagram({ source }: { source: string }) {
  return (
    <Loading text="Loading visual…">
      <Diagram source={source} />
    </Loading>
  );
}

export function LazyForm({ source, disabled, onReply }: { source: string; disabled: boolean; onReply: (text: string) => void }) {
  return (
    <Loading text="Loading Form…">
      <Form source={source} disabled={disabled} onReply={onReply} />
    </Loading>
  );
}

export function LazyMcpView(props: { source: string; local: boolean; disabled: boolean; onReply?: (text: string, appId: string) => void }) {
  return (
    <Loading text="Loading App…">
      <McpView {...props} />
    </Loading>
  );
}
