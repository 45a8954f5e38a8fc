// What the launcher gives a package page: the host object, and the saved
// documents of that package with their load and save state.

import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import type { ShortcutGroup } from "../../shortcuts";
import { readDocument, writeDocument, type PackageId } from "./documentStore";

export interface PackageHost {
  id: PackageId;
  shortcuts: Readonly<Record<string, string>> | null | undefined;
  openShortcuts?: (group?: ShortcutGroup) => void;
  backToApps: () => void;
  openScreenshotSettings: () => void;
  account: { id: string; email: string } | null;
  theme: "dark";
  copyText: (text: string) => Promise<unknown>;
  askAI: (request: { text: string; image?: File }) => Promise<void>;
}

const HostContext = createContext<PackageHost | null>(null);

export function PackageProvider({ host, children }: { host: PackageHost; children: ReactNode }) {
  return <HostContext.Provider value={host}>{children}</HostContext.Provider>;
}

export function usePackage(): PackageHost {
  const host = useContext(HostContext);
  if (!host) throw new Error("A launcher package needs a PackageProvider.");
  return host;
}

export const READ_FAILED = "Saved work could not be opened. Reopen this tool to try again.";
export const WRITE_FAILED = "This change could not be saved on this Mac. Keep this tool open and copy or export your work.";

export type DocumentStatus = "loading" | "saving" | "saved" | "error";

export interface PackageDocument<T> {
  value: T;
  update: (next: T | ((current: T) => T)) => void;
  ready: boolean;
  status: DocumentStatus;
  error: string;
}

export function usePackageDocument<T>(name: string, fallback: T): PackageDocument<T> {
  const { id } = usePackage();
  const [value, setValue] = useState<T>(fallback);
  const [ready, setReady] = useState(false);
  const [status, setStatus] = useState<DocumentStatus>("loading");
  const [error, setError] = useState("");
  const latest = useRef<T>(fallback);
  const readyRef = useRef(false);
  const writes = useRef(0);
  const mounted = useRef(true);
  const fallbackRef = useRef(fallback);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    readyRef.current = false;
    setReady(false);
    setStatus("loading");
    setError("");
    readDocument(id, name).then(
      (stored) => {
        if (!current) return;
        const next = stored === undefined ? fallbackRef.current : (stored as T);
        latest.current = next;
        setValue(next);
        readyRef.current = true;
        setReady(true);
        setStatus("saved");
      },
      () => {
        if (!current) return;
        setStatus("error");
        setError(READ_FAILED);
      },
    );
    return () => {
      current = false;
    };
  }, [id, name]);

  const update = useCallback(
    (next: T | ((current: T) => T)) => {
      if (!readyRef.current) return;
      const computed = typeof next === "function" ? (next as (current: T) => T)(latest.current) : next;
      latest.current = computed;
      setValue(computed);
      setStatus("saving");
      setError("");
      const mine = ++writes.current;
      writeDocument(id, name, computed).then(
        () => {
          if (mounted.current && mine === writes.current) setStatus("saved");
        },
        () => {
          if (!mounted.current) return;
          setStatus("error");
          setError(WRITE_FAILED);
        },
      );
    },
    [id, name],
  );

  return { value, update, ready, status, error };
}
