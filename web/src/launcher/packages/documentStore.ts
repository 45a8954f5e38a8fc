// The launcher packages' saved documents: any JSON value per package and
// name, kept in this page's IndexedDB (database "kova.packages", object
// store "documents") so that the work stays on this machine without an
// account. Writes of one key land in order; a read waits for the pending
// write of its key.

import { createStore, get, set, setMany } from "idb-keyval";

export type PackageId = "textbox" | "draw" | "screenshot";

// Opened on first use, and again after the browser closes the connection.
const documents = createStore("kova.packages", "documents");

// The last write of each key; the next write of that key starts after it.
const pendingWrites = new Map<string, Promise<void>>();

export function documentKey(packageId: PackageId, name: string): string {
  return JSON.stringify([packageId, name]);
}

export async function readDocument(packageId: PackageId, name: string): Promise<unknown> {
  const key = documentKey(packageId, name);
  await pendingWrites.get(key)?.catch(() => undefined);
  return get(key, documents);
}

export function writeDocument(packageId: PackageId, name: string, value: unknown): Promise<void> {
  const key = documentKey(packageId, name);
  const before = pendingWrites.get(key) ?? Promise.resolve();
  // The previous write's failure is its own caller's to report.
  const write = before.catch(() => undefined).then(() => set(key, value, documents));
  pendingWrites.set(key, write);
  void write.finally(() => {
    if (pendingWrites.get(key) === write) pendingWrites.delete(key);
  }).catch(() => undefined);
  return write;
}

/** The document store of one package. */
export function packageStore(packageId: PackageId) {
  return {
    get: (name: string) => readDocument(packageId, name),
    set: (name: string, value: unknown) => writeDocument(packageId, name, value),
  };
}

/** Plain values in the default key-value store (database "keyval-store"). */
export const getValue = (key: string) => get(key);
export const setValues = (entries: [string, unknown][]) => setMany(entries);
