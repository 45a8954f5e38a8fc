// While saved results are still arriving, rows already shown for a query
// keep their places: new matches go below them instead of pushing them.
// `ranked` must hold the best `limit` rows and every remembered row that
// still matches (rankRows with the remembered ids).

export interface OrderMemory {
  query: string;
  ids: string[];
}

export function keepOrder<T extends { id: string }>(
  memory: OrderMemory | null,
  query: string,
  ranked: readonly T[],
  stillLoading: boolean,
  limit: number,
): { rows: T[]; memory: OrderMemory | null } {
  if (query.trim() === "") return { rows: ranked.slice(0, limit), memory: null };
  if (memory && memory.query === query) {
    const byId = new Map(ranked.map((row) => [row.id, row]));
    const kept = memory.ids.flatMap((id) => byId.get(id) ?? []);
    const keptIds = new Set(kept.map((row) => row.id));
    const rows = [...kept, ...ranked.filter((row) => !keptIds.has(row.id))].slice(0, limit);
    return { rows, memory: { query, ids: rows.map((row) => row.id) } };
  }
  const rows = ranked.slice(0, limit);
  return { rows, memory: stillLoading ? { query, ids: rows.map((row) => row.id) } : null };
}
