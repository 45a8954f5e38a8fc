// The processes page's rules: what a query asks for, which rows show and in
// what order, and how a row reads.

export interface ProcessRow {
  pid: number;
  version: number;
  name: string;
  cpu: number;
  memoryBytes: number;
}

export interface ProcessList {
  rows: ProcessRow[];
  canQuit: boolean;
}

/** A query about names, one about a valid port, or one whose port is not valid. */
export type PortState = { kind: "none" } | { kind: "port"; port: number } | { kind: "invalid" };

export type SortKey = "cpu" | "memoryBytes";

export const PAGE_SIZE = 50;

export function portState(query: string): PortState {
  const trimmed = query.trim();
  const match = /^port(?=$|[\s:])/i.exec(trimmed);
  if (!match) return { kind: "none" };
  const rest = trimmed.slice(match[0].length).replace(/^[\s:]+/, "");
  if (!/^\d+$/.test(rest)) return { kind: "invalid" };
  const port = Number(rest);
  return port >= 1 && port <= 65_535 ? { kind: "port", port } : { kind: "invalid" };
}

/** The port a listing is made for: null for a name query. */
export function portOf(state: PortState): number | null {
  return state.kind === "port" ? state.port : null;
}

export function readProcessList(answer: unknown): ProcessList {
  const value = (answer ?? {}) as Partial<ProcessList>;
  return { rows: Array.isArray(value.rows) ? value.rows : [], canQuit: value.canQuit === true };
}

/** All rows of a port listing; otherwise those whose name contains the query or whose pid is it. */
export function visibleRows(rows: readonly ProcessRow[], query: string, state: PortState, sort: SortKey): ProcessRow[] {
  const needle = query.trim().toLowerCase();
  const shown =
    state.kind === "port" || needle === ""
      ? [...rows]
      : rows.filter((row) => row.name.toLowerCase().includes(needle) || String(row.pid) === needle);
  return shown.sort((a, b) => b[sort] - a[sort] || a.name.localeCompare(b.name) || a.pid - b.pid);
}

export function cpuText(cpu: number): string {
  return `${cpu.toFixed(1)}% CPU`;
}

export function memoryText(bytes: number): string {
  return `${Math.round(bytes / 1_048_576).toLocaleString()} MiB`;
}
