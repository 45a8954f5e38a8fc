// The drawing worker, started from the embedded worker script as a module.
export function startDiagramWorker(): Worker {
  return new Worker(new URL("./diagram-worker.ts", import.meta.url), { type: "module", name: "diagram-worker" });
}
