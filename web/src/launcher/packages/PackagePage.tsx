// A package page inside the launcher: the package's module is loaded on
// demand (Draw with the canvas's style sheet) and gets its host.

import { lazy, Suspense } from "react";
import canvasSheet from "@excalidraw/excalidraw/index.css?url";
import { loadModule } from "../../desktop";
import { PackageProvider, type PackageHost } from "./PackageHost";
import "./packages.css";

declare global {
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string;
  }
}

const TextboxPackage = lazy(async () => ({ default: (await import("./TextboxPackage")).TextboxPackage }));
const DrawPackage = lazy(async () => {
  // The canvas's fonts come from the application's own files.
  window.EXCALIDRAW_ASSET_PATH = "/excalidraw/";
  return { default: (await loadModule(() => import("./DrawPackage"), [canvasSheet])).DrawPackage };
});

const NAMES = { textbox: "Textbox", draw: "Draw" } as const;

export function PackagePage({ host }: { host: PackageHost & { id: "textbox" | "draw" } }) {
  return (
    <PackageProvider host={host}>
      <Suspense
        fallback={
          <p className="package-opening" role="status">
            Opening {NAMES[host.id]}…
          </p>
        }
      >
        {host.id === "textbox" ? <TextboxPackage /> : <DrawPackage />}
      </Suspense>
    </PackageProvider>
  );
}
