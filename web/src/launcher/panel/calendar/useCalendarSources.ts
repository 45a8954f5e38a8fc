// Loading the widget's two sources: the calendars of this computer through
// the local calendar store, and the workspace's Google calendars through
// the service; account actions, the editing switch and calendar choices.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { call } from "../../commands";
import { errorText } from "../../core";
import {
  calendarRange,
  convertMacFeed,
  isShown,
  MAC_VISIBILITY_KEY,
  mergeFeeds,
  readMacChoices,
  snapshotFeed,
  USE_THIS_MAC_KEY,
  withoutSyncedAccounts,
} from "./calendarFeed";
import type { Feed, GoogleAccount, GoogleSnapshot, MacPermission } from "./calendarTypes";

const CLOCK_MS = 15_000;
const RELOAD_MS = 300_000;

export type AccountAction = "connect" | "all" | "contacts" | "disconnect" | "editing";

export function accountNeedsAction(a: GoogleAccount): boolean {
  return a.status === "available" || a.status === "reconnect" || (a.status === "connected" && !a.readOnly && a.writeGranted === false);
}

export interface CalendarSourcesOptions {
  org: string | null;
  accessReady: boolean;
  onConnected?: () => void;
}

function useClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const tick = () => setNow(new Date());
    const timer = window.setInterval(tick, CLOCK_MS);
    window.addEventListener("focus", tick);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", tick);
    };
  }, []);
  return now;
}

export function useCalendarSources({ org, accessReady, onConnected }: CalendarSourcesOptions) {
  const now = useClock();
  const dayKey = now.toDateString();
  const range = useMemo(() => calendarRange(new Date(dayKey)), [dayKey]);

  // ---- this computer's calendars ----
  const [macEnabled, setMacEnabled] = useState(() => localStorage.getItem(USE_THIS_MAC_KEY) === "on");
  const [permission, setPermission] = useState<MacPermission | null>(null);
  const [macFeed, setMacFeed] = useState<Feed | null>(null);
  const [macFolder, setMacFolder] = useState<string | null>(null);
  const [macBusy, setMacBusy] = useState(false);
  const [macError, setMacError] = useState("");
  const [choices, setChoices] = useState<Record<string, boolean>>(() => readMacChoices(localStorage));
  const [editing, setEditingState] = useState<boolean | null>(null);
  const [changingEditing, setChangingEditing] = useState(false);
  const macReading = useRef(false);

  const readMac = useCallback(
    async (requestAccess: boolean) => {
      if (macReading.current) return;
      macReading.current = true;
      setMacBusy(true);
      try {
        const answer = (await call("launcher_mac_calendar", { requestAccess, choices })) as Record<string, unknown>;
        const word = (answer?.permission as MacPermission) ?? "denied";
        setPermission(word);
        setMacError("");
        if (word === "granted") {
          setMacFeed(convertMacFeed(answer));
          setMacFolder(typeof answer.folder === "string" ? answer.folder : null);
          if (requestAccess) {
            localStorage.setItem(USE_THIS_MAC_KEY, "on");
            setMacEnabled(true);
          }
        } else {
          setMacFeed(null);
        }
      } catch {
        setMacFeed(null);
        setMacError("Could not read calendars on this Mac. Try again.");
      } finally {
        macReading.current = false;
        setMacBusy(false);
      }
    },
    [choices],
  );

  useEffect(() => {
    call("launcher_mac_calendar_editing", {}).then(
      (on) => setEditingState(on === true),
      () => setEditingState(null),
    );
  }, []);

  useEffect(() => {
    if (macEnabled) void readMac(false);
  }, [macEnabled, readMac, dayKey]);

  const setEditing = useCallback(
    async (enabled: boolean) => {
      setChangingEditing(true);
      try {
        setEditingState((await call("launcher_mac_calendar_editing", { enabled })) === true);
        setMacError("");
        if (macEnabled) await readMac(false);
      } catch {
        setMacError("Could not change calendar editing on this Mac.");
      } finally {
        setChangingEditing(false);
      }
    },
    [macEnabled, readMac],
  );

  const stopMac = useCallback(() => {
    localStorage.setItem(USE_THIS_MAC_KEY, "off");
    setMacEnabled(false);
    setMacFeed(null);
    setMacError("");
    setMacBusy(false);
    setPermission(null);
  }, []);

  // ---- the workspace's calendars ----
  const [snapshot, setSnapshot] = useState<GoogleSnapshot | null>(null);
  const [loadError, setLoadError] = useState("");
  const [loaded, setLoaded] = useState(false);
  const [actionError, setActionError] = useState("");
  const [accountBusy, setAccountBusy] = useState(false);
  const [markers, setMarkers] = useState<string[]>([]);
  const [visibilityError, setVisibilityError] = useState<{ id: string; shown: boolean } | null>(null);
  const [savingVisibility, setSavingVisibility] = useState(false);
  const loadSerial = useRef(0);
  const loading = useRef(false);
  const busyRef = useRef(false);

  const loadGoogle = useCallback(
    async (force = false) => {
      if (!org || !accessReady) return;
      if ((loading.current && !force) || busyRef.current) return;
      const serial = ++loadSerial.current;
      loading.current = true;
      try {
        const answer = (await call("launcher_calendar", { org, range })) as GoogleSnapshot;
        if (serial !== loadSerial.current) return;
        setSnapshot(answer);
        setLoadError("");
        if (answer?.status === "connected") {
          const needing = new Set((answer.accounts ?? []).filter(accountNeedsAction).map((a) => a.id));
          setMarkers((before) => before.filter((m) => needing.has(m)));
          onConnected?.();
        }
      } catch (error) {
        if (serial !== loadSerial.current) return;
        setSnapshot(null);
        setLoadError(errorText(error));
      } finally {
        if (serial === loadSerial.current) {
          loading.current = false;
          setLoaded(true);
        }
      }
    },
    [org, accessReady, range, onConnected],
  );

  useEffect(() => {
    setMarkers([]);
    setLoadError("");
    setActionError("");
    setLoaded(false);
    void loadGoogle(true);
  }, [loadGoogle]);

  useEffect(() => {
    const again = () => {
      if (document.visibilityState === "visible") {
        void loadGoogle();
        if (macEnabled) void readMac(false);
      }
    };
    const timer = window.setInterval(() => {
      if (document.hasFocus() && document.visibilityState === "visible") again();
    }, RELOAD_MS);
    window.addEventListener("focus", again);
    document.addEventListener("visibilitychange", again);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", again);
      document.removeEventListener("visibilitychange", again);
    };
  }, [loadGoogle, macEnabled, readMac]);

  const accountAction = useCallback(
    async (action: AccountAction, account?: GoogleAccount, enabled?: boolean) => {
      if (!org || busyRef.current) return;
      busyRef.current = true;
      setAccountBusy(true);
      loadSerial.current++;
      setActionError("");
      try {
        if (action === "connect") await call("launcher_calendar_connect", account ? { org, account: account.id } : { org });
        else if (action === "all") await call("launcher_calendar_connect", { org, all: true });
        else if (action === "contacts") await call("launcher_calendar_connect", { org, contacts: true, account: account?.id ?? null });
        else if (action === "disconnect") await call("launcher_calendar_disconnect", account ? { org, account: account.id } : { org });
        else await call("launcher_calendar_editing", { org, account: account?.id ?? "", enabled: enabled === true });
        if (action === "connect" || action === "contacts") setMarkers((m) => [...new Set([...m, account?.id ?? "*"])]);
        if (action === "all") setMarkers((snapshot?.accounts ?? []).filter(accountNeedsAction).map((a) => a.id));
        if (action === "disconnect") {
          setSnapshot(null);
          setMarkers([]);
        }
      } catch (error) {
        setActionError(errorText(error));
      } finally {
        busyRef.current = false;
        setAccountBusy(false);
      }
      if (action !== "connect" && action !== "contacts" && action !== "all") void loadGoogle(true);
    },
    [org, snapshot, loadGoogle],
  );

  // ---- which calendars are shown ----
  const visibility = snapshot?.status === "connected" && snapshot.visibility?.ownerId === snapshot.ownerId && snapshot.visibility.provider === "google" ? snapshot.visibility : null;
  const hiddenIds = useMemo(() => new Set(visibility?.hiddenIds ?? []), [visibility]);

  const setCalendarShown = useCallback(
    async (id: string, shown: boolean) => {
      setVisibilityError(null);
      if (id.startsWith("mac:")) {
        const next = { ...choices, [id]: shown };
        localStorage.setItem(MAC_VISIBILITY_KEY, JSON.stringify(next));
        setChoices(next);
        return;
      }
      if (!org || !visibility || savingVisibility) return;
      setSavingVisibility(true);
      try {
        const answer = (await call("launcher_calendar_visibility", {
          org,
          update: { ownerId: visibility.ownerId, provider: "google", changes: [{ sourceId: id, visible: shown }] },
        })) as { ownerId?: string; provider?: string; changes?: { sourceId: string; visible: boolean }[] };
        const echoed = answer?.ownerId === visibility.ownerId && answer.provider === "google" && answer.changes?.some((c) => c.sourceId === id && c.visible === shown);
        if (!echoed) throw new Error("Calendar visibility changed.");
        await loadGoogle(true);
      } catch {
        setVisibilityError({ id, shown });
      } finally {
        setSavingVisibility(false);
      }
    },
    [choices, org, visibility, savingVisibility, loadGoogle],
  );

  // ---- the merged feed ----
  const googleFeed = snapshotFeed(snapshot);
  const connectedEmails = (snapshot?.status === "connected" ? snapshot.accounts ?? [] : []).filter((a) => a.status === "connected").map((a) => a.email);
  const feeds: Feed[] = [];
  if (snapshot?.status === "connected") feeds.push(googleFeed);
  if (macEnabled && macFeed) feeds.push(withoutSyncedAccounts(macFeed, connectedEmails));
  const merged = useMemo(() => mergeFeeds(feeds), [snapshot, macFeed, macEnabled]); // eslint-disable-line react-hooks/exhaustive-deps
  const shownIds = new Set(merged.calendars.filter((c) => isShown(c.id, choices, visibility, hiddenIds)).map((c) => c.id));

  const openPermissions = useCallback(async () => {
    try {
      await call("launcher_mac_calendar_settings", {});
    } catch (error) {
      setMacError(errorText(error));
    }
  }, []);
  const manageAccounts = useCallback(async () => {
    try {
      await call("launcher_calendar_manage_accounts", {});
    } catch (error) {
      setActionError(errorText(error));
    }
  }, []);

  const refresh = useCallback(() => {
    void loadGoogle(true);
    if (macEnabled) void readMac(false);
  }, [loadGoogle, macEnabled, readMac]);

  return {
    now,
    mac: { enabled: macEnabled, permission, feed: macFeed, folder: macFolder, busy: macBusy, error: macError, choices, editing, changingEditing, read: readMac, setEditing, stop: stopMac },
    google: { snapshot, loaded, loadError, actionError, accountBusy, markers, visibility, hiddenIds, savingVisibility, visibilityError, accountAction, load: loadGoogle },
    merged,
    shownIds,
    setCalendarShown,
    openPermissions,
    manageAccounts,
    refresh,
  };
}

export type CalendarSources = ReturnType<typeof useCalendarSources>;
