// The lists the launcher's pages search, loaded from the core: apps and
// tool counts (single-flight), settings, quicklinks, System Settings
// destinations and snippets. Only the answer of the latest request of each
// is applied, and only while the view is shown.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { asList, call, isNotAvailable, orWhenMissing } from "../commands";
import { errorText } from "../core";
import type { PerformanceTracer } from "../perf/tracer";
import {
  defaultSettings,
  type LauncherApp,
  type LauncherCommand,
  type Quicklink,
  type Snippet,
  type SystemSettingsDestination,
  type UtilitySettings,
} from "../types";

export type LoadStatus = "loading" | "ready" | "error";

// What a browser preview lists: no core answers there.
const PREVIEW_APPS: LauncherApp[] = [
  { id: "preview-safari", name: "Safari", aliases: [], learnedAliases: [], path: "/Applications/Safari.app", uses: 0 },
  { id: "preview-terminal", name: "Terminal", aliases: [], learnedAliases: [], path: "/System/Applications/Utilities/Terminal.app", uses: 0 },
];

export interface LauncherData {
  apps: LauncherApp[];
  appsStatus: LoadStatus;
  commands: LauncherCommand[];
  settings: UtilitySettings;
  /** Whether the core's settings record arrived (the defaults serve until then). */
  settingsStatus: LoadStatus;
  /** null until first loaded. */
  quicklinks: Quicklink[] | null;
  quicklinksFailed: boolean;
  destinations: SystemSettingsDestination[];
  snippets: Snippet[] | null;
  snippetsFailed: boolean;
  /** The last failure's text while loading snippets fails. */
  snippetsError: string;
}

export interface LauncherLoaders {
  loadApps(force?: boolean): Promise<void>;
  loadSettings(): Promise<void>;
  loadQuicklinks(): Promise<void>;
  loadDestinations(): Promise<void>;
  loadSnippets(): Promise<void>;
  /** Takes a settings record that the core answered. */
  acceptSettings(settings: unknown): void;
  /** Changes fields of the view's settings before the core answers. */
  patchSettings(fields: Partial<UtilitySettings>): void;
}

/** Counters that let only the latest request of each kind apply its answer. */
function useLatest() {
  const counters = useRef(new Map<string, number>());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useMemo(
    () => ({
      next(kind: string): () => boolean {
        const ticket = (counters.current.get(kind) ?? 0) + 1;
        counters.current.set(kind, ticket);
        return () => mounted.current && counters.current.get(kind) === ticket;
      },
    }),
    [],
  );
}

export function useLauncherData(desktop: boolean, tracer: PerformanceTracer): [LauncherData, LauncherLoaders] {
  const [apps, setApps] = useState<LauncherApp[]>(desktop ? [] : PREVIEW_APPS);
  const [appsStatus, setAppsStatus] = useState<LoadStatus>(desktop ? "loading" : "ready");
  const [commands, setCommands] = useState<LauncherCommand[]>([]);
  const [settings, setSettings] = useState<UtilitySettings>(defaultSettings);
  const [settingsStatus, setSettingsStatus] = useState<LoadStatus>(desktop ? "loading" : "ready");
  const [quicklinks, setQuicklinks] = useState<Quicklink[] | null>(desktop ? null : []);
  const [quicklinksFailed, setQuicklinksFailed] = useState(false);
  const [destinations, setDestinations] = useState<SystemSettingsDestination[]>([]);
  const [snippets, setSnippets] = useState<Snippet[] | null>(desktop ? null : []);
  const [snippetsFailed, setSnippetsFailed] = useState(false);
  const [snippetsError, setSnippetsError] = useState("");
  const latest = useLatest();
  const appsFlight = useRef<Promise<void> | null>(null);
  const appsLoaded = useRef(false);

  const loadApps = useCallback(
    (force = false): Promise<void> => {
      if (!desktop) return Promise.resolve();
      if (!force && appsFlight.current) return appsFlight.current;
      if (!force && appsLoaded.current) return Promise.resolve();
      const current = latest.next("apps");
      const flight = Promise.all([
        tracer.run("launcher_apps", "", true, () => call("launcher_apps")).catch(orWhenMissing([])),
        tracer.run("launcher_commands", "", true, () => call("launcher_commands")).catch(orWhenMissing([])),
      ]).then(
        ([appList, commandList]) => {
          if (!current()) return;
          appsLoaded.current = true;
          setApps(asList<LauncherApp>(appList));
          setCommands(asList<LauncherCommand>(commandList));
          setAppsStatus("ready");
        },
        () => {
          // Later failures keep the last lists.
          if (current() && !appsLoaded.current) setAppsStatus("error");
        },
      );
      const tracked = flight.finally(() => {
        if (appsFlight.current === tracked) appsFlight.current = null;
      });
      appsFlight.current = tracked;
      return tracked;
    },
    [desktop, latest, tracer],
  );

  const acceptSettings = useCallback((answer: unknown) => {
    if (!answer || typeof answer !== "object") return;
    setSettings({ ...defaultSettings, ...(answer as UtilitySettings) });
    setSettingsStatus("ready");
  }, []);

  const patchSettings = useCallback((fields: Partial<UtilitySettings>) => setSettings((before) => ({ ...before, ...fields })), []);

  const loadSettings = useCallback(async () => {
    if (!desktop) return;
    const current = latest.next("settings");
    try {
      const answer = await tracer.run("launcher_settings", "", false, () => call("utility_settings"));
      if (current()) acceptSettings(answer);
    } catch {
      // The settings page offers its own retry; elsewhere the defaults serve.
      if (current()) setSettingsStatus((status) => (status === "ready" ? status : "error"));
    }
  }, [desktop, latest, tracer, acceptSettings]);

  const loadQuicklinks = useCallback(async () => {
    if (!desktop) return;
    const current = latest.next("quicklinks");
    try {
      const answer = await tracer.run("quicklinks_list", "", true, () => call("utility_links_list")).catch(orWhenMissing([]));
      if (!current()) return;
      setQuicklinks(asList<Quicklink>(answer));
      setQuicklinksFailed(false);
    } catch {
      if (current()) setQuicklinksFailed(true);
    }
  }, [desktop, latest, tracer]);

  const loadDestinations = useCallback(async () => {
    if (!desktop) return;
    const current = latest.next("destinations");
    try {
      const answer = await call("launcher_system_settings").catch(orWhenMissing([]));
      if (current()) setDestinations(asList<SystemSettingsDestination>(answer));
    } catch {
      // Destinations only add rows; without them the search still works.
    }
  }, [desktop, latest]);

  const loadSnippets = useCallback(async () => {
    if (!desktop) return;
    const current = latest.next("snippets");
    try {
      const answer = await call("utility_snippets").catch((error: unknown) => {
        if (isNotAvailable(error)) return [];
        throw error;
      });
      if (!current()) return;
      setSnippets(asList<Snippet>(answer));
      setSnippetsFailed(false);
      setSnippetsError("");
    } catch (failure) {
      if (!current()) return;
      setSnippetsFailed(true);
      setSnippetsError(errorText(failure));
    }
  }, [desktop, latest]);

  const data: LauncherData = {
    apps,
    appsStatus,
    commands,
    settings,
    settingsStatus,
    quicklinks,
    quicklinksFailed,
    destinations,
    snippets,
    snippetsFailed,
    snippetsError,
  };
  const loaders = useMemo(
    () => ({ loadApps, loadSettings, loadQuicklinks, loadDestinations, loadSnippets, acceptSettings, patchSettings }),
    [loadApps, loadSettings, loadQuicklinks, loadDestinations, loadSnippets, acceptSettings, patchSettings],
  );
  return [data, loaders];
}
