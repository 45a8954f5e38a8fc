// The MCP client arrives only when the user opens the Chat apps panel.

import { lazy, Suspense } from "react";
import type { AppManagerProps } from "./AppManager";
import "./apps.css";

const AppManager = lazy(() => import("./AppManager").then((module) => ({ default: module.AppManager })));

export function LazyAppManager(props: AppManagerProps) {
  return (
    <Suspense fallback={<p className="chat-skills-note chat-apps-loading">Loading Chat apps…</p>}>
      <AppManager {...props} />
    </Suspense>
  );
}
