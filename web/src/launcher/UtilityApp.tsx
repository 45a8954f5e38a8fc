// The launcher window (and, with mode chat, the chat window): which page
// shows, how the user moves between pages, how the window follows the core's
// openings and hidings, the header with its window controls, the keyboard
// model, the action panel, the notice line and the footer.

import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import { flushSync } from "react-dom";
import { ChatPage, type ChatHandle, type ChatLocation, type ChatStatus } from "../chat/ChatPage";
import { call, isNotAvailable } from "./commands";
import { errorText, isDesktop, listen, readStored, startWindowDrag, writeStored, type Unlisten } from "./core";
import { chordFor, chordLabel, matchesChord, ShortcutDialog, type ShortcutGroup } from "../shortcuts";
import { Select } from "../ui";
import { SoftwareUpdateButton } from "../views/updates/SoftwareUpdateButton";
import { LauncherSidebar } from "./LauncherSidebar";
import { LinksPage } from "./links/LinksPage";
import { SnippetsPage } from "./snippets/SnippetsPage";
import { isMailPrefixInTheMaking, mailPrefixRest } from "./root/mailIntent";
import { RootPage, type PageHandle } from "./root/RootPage";
import { slackQuery } from "./root/slack";
import { openingTarget, RECORDED_TOOLS, targetName, TOOL_NAMES, type Page, type PaneId } from "./panes";
import { browserTracerHost, FLOW_OF_PAGE, PerformanceTracer } from "./perf/tracer";
import { ActionPanel } from "./shell/ActionPanel";
import { ScreenshotPane, type ScreenshotHost } from "../capture/ScreenshotPane";
import { MailSearchPage } from "./mail/MailSearchPage";
import { ProcessesPage } from "./processes/ProcessesPage";
import { aiButtonAction, aiButtonLabel } from "./shell/aiAccess";
import { footerText } from "./shell/footer";
import { dialogOpen, focusAtEnd, hasModifiers, isComposing, isEditable, typedCharacter } from "./shell/keyboard";
import { SessionGuide } from "./shell/SessionGuide";
import { ClipboardGuide } from "./clipboard/ClipboardGuide";
import { SidePanel, type SidePanelHandle } from "./panel/SidePanel";
import { PackagePage } from "./packages/PackagePage";
import type { PackageHost } from "./packages/PackageHost";
import { useSidePanel } from "./panel/useSidePanel";
import { matchCountText, rootPlaceholder, WIDGET_NAMES } from "./panel/widgetText";
import { ClipboardPage } from "./clipboard/ClipboardPage";
import type { ClipboardKind } from "./clipboard/clipboardText";
import { SettingsPage, type SettingsRequest } from "./settings/SettingsPage";
import { workspaceLabel } from "./settings/settingsValues";
import type { UpdateSettings } from "../desktop/commands.generated";
import { useAiAccess } from "./shell/useAiAccess";
import { useLauncherData } from "./shell/useLauncherData";
import type { PendingLauncherPage } from "./types";

const NOT_THE_LAUNCHER = "Only the launcher can consume its shortcut.";

export type Mode = "launcher" | "chat";

const NOTICE_MS = 2_500;
const PASTE_POLL_MS = 1_000;
const SEARCH_PAGES: readonly Page[] = ["root", "clipboard", "snippets", "links"];
/** After a connected calendar load the launcher reopens on the calendar next time. */
const markCalendarRestore = () => localStorage.setItem("kova-calendar-restore", "on");

const PANE_KEYS: readonly PaneId[] = ["root", "clipboard", "chat", "links", "textbox", "screenshot", "draw", "settings"];
const PREVIEW_BANNER = "Browser preview · Native actions and real account data are unavailable.";

interface WindowState {
  fullscreen: boolean;
  maximized: boolean;
  zoom: number;
}

function readWindowState(answer: unknown): WindowState | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as Partial<WindowState>;
  return { fullscreen: value.fullscreen === true, maximized: value.maximized === true, zoom: typeof value.zoom === "number" && value.zoom > 0 ? value.zoom : 100 };
}

function pageTitle(page: Page): string {
  const names: Partial<Record<Page, string>> = { root: "Apps", ...TOOL_NAMES };
  return names[page] ?? page;
}

// The name in the chat window's back row while a page other than the chat
// shows there.
const CHAT_WINDOW_PAGE_NAMES: Partial<Record<Page, string>> = {
  clipboard: "Clipboard History",
  links: "Quicklinks",
  settings: "Launcher Settings",
  mailsearch: "Personal Mail",
  snippets: "Snippets",
};

/** A page whose Part is not built in this program yet. */
function PageNotAvailable({ page }: { page: Page }) {
  return (
    <section className="utility-page-missing" data-backspace-pane="">
      <p>{pageTitle(page)} is not available yet.</p>
    </section>
  );
}

/** Local when the address names a local conversation or the stored choice says so. */
function initialLocation(address: URLSearchParams): ChatLocation {
  if (address.get("conversation")?.startsWith("local_")) return "local";
  return readStored("kova-ai-location") === "local" ? "local" : "workspace";
}

function focusSoon(field: RefObject<HTMLInputElement | null>) {
  // An open dialog keeps the focus it took.
  window.requestAnimationFrame(() => {
    if (!dialogOpen()) focusAtEnd(field.current);
  });
}

export function UtilityApp({ mode }: { mode: Mode }) {
  const desktop = isDesktop();
  const launcher = mode === "launcher";
  const address = useMemo(() => new URLSearchParams(window.location.search), []);
  const overlay = launcher && address.get("titlebar") === "overlay";
  const mainRef = useRef<HTMLElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  const pageHandle = useRef<PageHandle | null>(null);

  const tracer = useMemo(
    () =>
      new PerformanceTracer(
        browserTracerHost(
          () => mainRef.current,
          (sample) => void call("utility_native_performance", { sample: sample as never }).catch(() => undefined),
        ),
        desktop && launcher,
      ),
    [desktop, launcher],
  );
  const [data, loaders] = useLauncherData(desktop, tracer);
  const { settings } = data;

  const [page, setPage] = useState<Page>(() => (launcher ? (desktop ? openingTarget(address.get("pane") ?? "root", "root").page : "root") : "chat"));
  const [query, setQueryState] = useState("");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [notice, setNoticeState] = useState("");
  const [error, setError] = useState("");
  const [actionsOpen, setActionsOpen] = useState(false);
  const [shortcutsGroup, setShortcutsGroup] = useState<ShortcutGroup | null>(null);
  // One request per opening of the dialog: a new object on every render
  // would count as a new request and switch the dialog back to its group.
  const shortcutsRequest = useMemo(() => (shortcutsGroup ? { group: shortcutsGroup } : null), [shortcutsGroup]);
  const [guide, setGuide] = useState<{ open: boolean; busy: boolean; error: string }>({ open: false, busy: false, error: "" });
  const [clipboardGuide, setClipboardGuide] = useState(false);
  const [clipboardKind, setClipboardKind] = useState<ClipboardKind>("all");
  const [pagePerfState, setPagePerfState] = useState<string | undefined>(undefined);
  const [linksPerf, setLinksPerf] = useState<{ state?: string; usable?: string }>({});
  const clipboardPrompted = useRef(false);
  const panel = useSidePanel();
  const { setExpanded: setPanelExpanded } = panel;
  const panelHandle = useRef<SidePanelHandle | null>(null);
  const [widgetCount, setWidgetCount] = useState(0);
  const [settingsRequest, setSettingsRequest] = useState<SettingsRequest>(() => ({
    section: launcher && desktop && openingTarget(address.get("pane") ?? "root", "root").settingsSection === "screenshot" ? "screenshot" : "overview",
    serial: 0,
  }));
  const [windowState, setWindowState] = useState<WindowState>({ fullscreen: false, maximized: false, zoom: 100 });
  const [location, setLocationState] = useState<ChatLocation>(() => initialLocation(address));
  const [chatStatus, setChatStatus] = useState<ChatStatus>({ running: false, footer: "", hasConversation: false });
  // Read by the key handlers, which stay registered across replies.
  const replyRunning = useRef(false);
  replyRunning.current = chatStatus.running;
  const chatHandle = useRef<ChatHandle | null>(null);
  const noticeTimer = useRef<number | null>(null);
  const chatDraft = useRef("");
  const rootQueryBeforeMail = useRef<string | null>(null);
  const typedBeforeMailPrefix = useRef<string | null>(null);
  // Set when mail search handed the user to the mailbox settings page.
  const leftForMailSettings = useRef(false);
  // The mail page starts afresh for every session.
  const [sessionSerial, setSessionSerial] = useState(0);

  // The latest values, for handlers that outlive a render.
  const pageRef = useRef(page);
  pageRef.current = page;
  const queryRef = useRef(query);
  queryRef.current = query;

  const { access, check: checkAi, reset: resetAi, select: selectWorkspace } = useAiAccess({ desktop });

  const setNotice = useCallback((text: string) => {
    if (noticeTimer.current !== null) window.clearTimeout(noticeTimer.current);
    setNoticeState(text);
    noticeTimer.current = window.setTimeout(() => setNoticeState(""), NOTICE_MS);
  }, []);
  useEffect(() => () => {
    if (noticeTimer.current !== null) window.clearTimeout(noticeTimer.current);
  }, []);

  /** Clears the error, awaits the operation, then shows the notice or the failure. */
  const run = useCallback(
    async (operation: () => Promise<unknown>, success?: string): Promise<boolean> => {
      setError("");
      try {
        await operation();
        if (success) setNotice(success);
        return true;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      }
    },
    [setNotice],
  );

  const recordUse = useCallback(
    async (id: string, alias?: string) => {
      if (!launcher) return;
      try {
        await call("launcher_record_command", { input: alias ? { id, alias } : { id } });
        await loaders.loadApps(true);
      } catch (failure) {
        // Counting uses is bookkeeping: while the core cannot count yet,
        // the page the user went to is all that matters.
        if (!isNotAvailable(failure)) setError(errorText(failure));
      }
    },
    [launcher, loaders],
  );

  const showWorkspace = useCallback(
    (alias?: string) => run(() => call("utility_show_workspace", alias ? { alias } : {})),
    [run],
  );

  const focusField = useCallback(() => focusSoon(fieldRef), []);

  /** Saves settings fields and takes the record the core answers; throws the failure. */
  const saveSettings = useCallback(
    async (input: UpdateSettings) => loaders.acceptSettings(await call("utility_update_settings", { input })),
    [loaders],
  );
  const markClipboardPrompted = useCallback(() => loaders.patchSettings({ clipboardSetupPrompted: true }), [loaders]);

  /** Whether a page's data was already there when its trace begins. */
  const warmPages = useRef<{ clipboard: boolean; links: boolean }>({ clipboard: false, links: false });
  const reportClipboardWarm = useCallback((warm: boolean) => void (warmPages.current.clipboard = warm), []);
  const reportLinksWarm = useCallback((warm: boolean) => void (warmPages.current.links = warm), []);
  const warmFor = useCallback(
    (target: Page) => {
      if (target === "root") return data.appsStatus === "ready";
      if (target === "links") return (data.quicklinks?.length ?? 0) > 0 || warmPages.current.links;
      if (target === "clipboard") return warmPages.current.clipboard;
      return false;
    },
    [data.appsStatus, data.quicklinks],
  );

  /** Moves to a page: the query, the trace, the error and the panel follow. */
  const go = useCallback(
    (next: Page, alias?: string, options: { initialQuery?: string; record?: boolean } = {}) => {
      const current = pageRef.current;
      if (next === current) {
        // A second click on the settings pane goes back to its overview.
        if (next === "settings") setSettingsRequest((before) => ({ section: "overview", serial: before.serial + 1 }));
        focusField();
        return;
      }
      if (current === "chat") chatDraft.current = queryRef.current;
      let nextQuery = options.initialQuery ?? "";
      if (next === "chat") nextQuery = chatDraft.current;
      if (current === "mailsearch" && next === "root" && rootQueryBeforeMail.current !== null) nextQuery = rootQueryBeforeMail.current;
      if (next !== "mailsearch") rootQueryBeforeMail.current = null;
      tracer.begin(FLOW_OF_PAGE[next], warmFor(next), 0);
      if (next === "settings") setSettingsRequest((before) => ({ section: "overview", serial: before.serial + 1 }));
      setPanelExpanded(false);
      pageRef.current = next;
      setPage(next);
      setQueryState(nextQuery);
      setError("");
      setActionsOpen(false);
      focusField();
      if (launcher && options.record !== false && RECORDED_TOOLS.includes(next)) void recordUse(next, alias);
    },
    [focusField, launcher, recordUse, setPanelExpanded, tracer, warmFor],
  );

  /** Opens mail search with a text, keeping the root query to come back to. */
  const goMailSearch = useCallback(
    (text: string, rootQuery: string) => {
      const remembered = rootQuery;
      go("mailsearch", undefined, { initialQuery: text });
      rootQueryBeforeMail.current = remembered;
    },
    [go],
  );

  /** The search field's change: on root a mail prefix opens mail search at once. */
  const changeQuery = useCallback(
    (text: string) => {
      if (pageRef.current === "root" && desktop && launcher) {
        const before = queryRef.current;
        const rest = mailPrefixRest(text);
        if (rest !== null) {
          const rootQuery = typedBeforeMailPrefix.current ?? before;
          typedBeforeMailPrefix.current = null;
          goMailSearch(rest, rootQuery);
          return;
        }
        if (isMailPrefixInTheMaking(text)) {
          if (!isMailPrefixInTheMaking(before)) typedBeforeMailPrefix.current = before;
        } else {
          typedBeforeMailPrefix.current = null;
        }
      }
      if (pageRef.current !== "root") tracer.finish();
      setQueryState(text);
    },
    [desktop, launcher, goMailSearch, tracer],
  );

  // Query and page changes start the selection over and close the panel.
  useEffect(() => {
    setSelectedId(null);
    setActionsOpen(false);
  }, [query, page]);

  const startChat = useCallback((text: string) => chatHandle.current?.quickAsk(text), []);

  const screenshotHost = useMemo<ScreenshotHost>(
    () => ({
      back: () => go("root"),
      copyText: (text) => call("utility_copy_text", { input: { text } }),
      openShortcuts: () => setShortcutsGroup("Draw & annotation"),
      // Straight to the screenshot section, past the settings overview.
      openSettings: () => {
        go("settings");
        setSettingsRequest((before) => ({ section: "screenshot", serial: before.serial + 1 }));
      },
    }),
    [go],
  );

  const packageHost = useMemo<Omit<PackageHost, "id">>(
    () => ({
      shortcuts: settings.shortcuts,
      openShortcuts: (group) => setShortcutsGroup(group ?? "Draw & annotation"),
      backToApps: () => go("root"),
      openScreenshotSettings: () => {
        go("settings");
        setSettingsRequest((before) => ({ section: "screenshot", serial: before.serial + 1 }));
      },
      account: access.state === "ready" ? (access.accounts.find((account) => account.id === access.selected) ?? null) : null,
      theme: "dark",
      copyText: (text) => (desktop ? call("utility_copy_text", { input: { text } }) : navigator.clipboard.writeText(text)),
      askAI: async ({ text, image }) => {
        if (!chatHandle.current) throw "AI chat is not available here.";
        await chatHandle.current.importDraft(text, image);
      },
    }),
    [access, desktop, go, settings.shortcuts],
  );

  const setLocation = useCallback(
    (next: ChatLocation) => {
      writeStored("kova-ai-location", next);
      setLocationState(next);
      if (next === "workspace") void checkAi();
    },
    [checkAi],
  );

  const hide = useCallback(() => {
    tracer.finish();
    chatHandle.current?.hidden();
    void call(launcher ? "utility_hide" : "utility_hide_chat").catch((failure: unknown) => setError(errorText(failure)));
  }, [launcher, tracer]);

  // ----- openings from the core -----
  const openOnce = useRef(false);
  // The query the launcher had when it was last hidden: what the user types
  // once it shows again, even before this view hears of the opening, is the
  // start of the new search. A new view has none: its window has not shown
  // yet, so all it holds when the first opening arrives was typed since.
  const hiddenQuery = useRef<string | null>("");
  const handleOpening = useCallback(async () => {
    // Only the query left from before the opening goes.
    const before = hiddenQuery.current ?? queryRef.current;
    let pending: PendingLauncherPage | null;
    try {
      pending = (await call("utility_take_launcher_page")) as PendingLauncherPage | null;
    } catch (failure) {
      // Outside the launcher window no page waits for this view.
      if (!isNotAvailable(failure) && errorText(failure) !== NOT_THE_LAUNCHER) setError(errorText(failure));
      return;
    }
    // No page asked for: this was not an opening, and the query from before
    // the next one stays known.
    if (!pending || typeof pending.page !== "string") return;
    // Shown afresh: the action panel closed with the window, and one open
    // now was opened since the window showed, before this view heard of it.
    const shownAfresh = hiddenQuery.current !== null;
    hiddenQuery.current = null;
    const current = pageRef.current;
    const backFromMailSettings = leftForMailSettings.current;
    leftForMailSettings.current = false;
    if (pending.page === "root" && current === "mailsearch" && backFromMailSettings) {
      window.requestAnimationFrame(() => document.querySelector<HTMLInputElement>(".mail-field")?.focus());
      return;
    }
    if (current === "chat") chatDraft.current = queryRef.current;
    const target = openingTarget(pending.page, current);
    if (target.calculatorHint) setNotice("Try 20% of 150, or 10 km to miles");
    const elapsed = typeof pending.startedMs === "number" && pending.startedMs > 0 ? Date.now() - pending.startedMs : 0;
    tracer.begin(FLOW_OF_PAGE[target.page], warmFor(target.page), elapsed);
    pageRef.current = target.page;
    const typedSince = queryRef.current.startsWith(before) ? queryRef.current.slice(before.length) : queryRef.current;
    // Drawn at once: until the field shows the new query, the next key the
    // user types is read from the field with the old search still in it,
    // and that change would win over this one.
    flushSync(() => {
      if (target.page === "settings") setSettingsRequest((before) => ({ section: target.settingsSection ?? "overview", serial: before.serial + 1 }));
      setPage(target.page);
      if (!shownAfresh) setActionsOpen(false);
      setQueryState(target.page === "chat" ? chatDraft.current : typedSince);
    });
    focusField();
    if (target.reopenCapture) void run(() => call("capture_reopen"));
    if (target.page === current) void checkAi();
    void loaders.loadApps(true);
  }, [checkAi, focusField, loaders, run, setNotice, tracer, warmFor]);
  const handleOpeningRef = useRef(handleOpening);
  handleOpeningRef.current = handleOpening;

  // ----- start: load, subscribe, check AI access -----
  useEffect(() => {
    if (!desktop) return;
    void loaders.loadApps();
    void loaders.loadSettings();
    void loaders.loadQuicklinks();
    if (launcher) void loaders.loadDestinations();
    let live = true;
    const unlisteners: Promise<Unlisten | null>[] = [];
    const subscribe = (event: string, handler: () => void) => {
      const subscription = listen(event, () => {
        if (live) handler();
      }).catch(() => null);
      unlisteners.push(subscription);
      return subscription;
    };
    // The page asked for before this view existed is taken first; AI access is checked for that page.
    void subscribe("utility-open", () => void handleOpeningRef.current())
      .then(async () => {
        if (live && launcher) await handleOpeningRef.current();
      })
      .then(() => {
        if (live) void checkAi();
      });
    subscribe("utility-hidden", () => {
      hiddenQuery.current = queryRef.current;
      setActionsOpen(false);
      tracer.finish();
    });
    subscribe("utility-settings-changed", () => {
      tracer.invalidate("launcher_settings");
      void loaders.loadSettings();
    });
    subscribe("utility-session-changed", () => {
      setSessionSerial((serial) => serial + 1);
      chatHandle.current?.hidden();
      chatHandle.current?.sessionChanged();
      resetAi();
      void checkAi();
    });
    subscribe("utility-apps-changed", () => {
      tracer.invalidate("launcher_apps");
      tracer.invalidate("launcher_commands");
      void loaders.loadApps(true);
    });
    return () => {
      live = false;
      tracer.finish();
      for (const subscription of unlisteners) void subscription.then((unlisten) => unlisten?.().catch(() => undefined));
    };
    // Once per view: later changes arrive through the events.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The mail cache is warmed whenever AI becomes usable.
  useEffect(() => {
    if (desktop && launcher && access.state === "ready") void call("launcher_mail", { input: { kind: "warm" } }).catch(() => undefined);
  }, [access.state, desktop, launcher]);

  // ----- window state -----
  const windowRequest = useRef(0);
  const refreshWindowState = useCallback(async () => {
    if (!desktop) return;
    const ticket = ++windowRequest.current;
    try {
      const state = readWindowState(await call("utility_window_state"));
      if (state && ticket === windowRequest.current) setWindowState(state);
    } catch {
      // A window state that cannot be read leaves the controls as they are.
    }
  }, [desktop]);
  useEffect(() => {
    void refreshWindowState();
    window.addEventListener("resize", refreshWindowState);
    return () => window.removeEventListener("resize", refreshWindowState);
  }, [refreshWindowState]);

  const toggleFullscreen = useCallback(async () => {
    try {
      const state = readWindowState(await call("utility_window_action", { input: { action: "toggle_fullscreen" } }));
      if (state) setWindowState(state);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  // ----- lists other pages and windows change -----
  // Snippets are saved from the clipboard page and quicklinks are pinned from
  // the side panel and other windows: each list is read again when a page
  // that shows it becomes active and on every window focus while it does.
  // Keyed by the page, so that moving between two pages that show a list
  // reads it again too.
  const snippetsPage =
    desktop && settings.launcherEnabled && (page === "snippets" || page === "clipboard" || page === "root") ? page : null;
  const quicklinksActive = desktop && (page === "links" || page === "root");
  useEffect(() => {
    if (!snippetsPage) return;
    void loaders.loadSnippets();
    const reload = () => void loaders.loadSnippets();
    window.addEventListener("focus", reload);
    return () => window.removeEventListener("focus", reload);
  }, [snippetsPage, loaders]);
  const quicklinksStartLoad = useRef(true);
  useEffect(() => {
    // The start-up load above already covers the first page shown.
    const first = quicklinksStartLoad.current;
    quicklinksStartLoad.current = false;
    if (!quicklinksActive) return;
    if (!first) void loaders.loadQuicklinks();
    const reload = () => void loaders.loadQuicklinks();
    window.addEventListener("focus", reload);
    return () => window.removeEventListener("focus", reload);
  }, [quicklinksActive, loaders]);

  // ----- window focus -----
  useEffect(() => {
    const focused = () => {
      if (!guide.open && !dialogOpen()) focusAtEnd(mainRef.current?.querySelector<HTMLElement>("[data-package-autofocus]") ?? fieldRef.current);
      void refreshWindowState();
      if (desktop && (page === "settings" || page === "clipboard" || !launcher)) void loaders.loadSettings();
    };
    window.addEventListener("focus", focused);
    return () => window.removeEventListener("focus", focused);
  }, [desktop, guide.open, launcher, loaders, page, refreshWindowState]);

  // The settings page shows the stored values as they are now.
  useEffect(() => {
    if (desktop && page === "settings") void loaders.loadSettings();
  }, [desktop, loaders, page]);

  // The first visit to the clipboard page with capture off explains it, once per view.
  useEffect(() => {
    if (!launcher || page !== "clipboard" || data.settingsStatus !== "ready" || clipboardPrompted.current) return;
    if (!settings.launcherEnabled || !settings.capturePaused || settings.clipboardSetupPrompted) return;
    clipboardPrompted.current = true;
    setClipboardGuide(true);
  }, [data.settingsStatus, launcher, page, settings.capturePaused, settings.clipboardSetupPrompted, settings.launcherEnabled]);

  // Until paste access is granted, the clipboard page watches for it.
  useEffect(() => {
    if (!desktop || page !== "clipboard" || settings.pasteAvailable) return;
    const timer = window.setInterval(() => void loaders.loadSettings(), PASTE_POLL_MS);
    return () => window.clearInterval(timer);
  }, [desktop, loaders, page, settings.pasteAvailable]);

  // ----- the session guide -----
  const openGuide = useCallback(() => setGuide({ open: true, busy: false, error: "" }), []);
  const unlock = useCallback(async () => {
    setGuide((before) => ({ ...before, busy: true, error: "" }));
    try {
      await call("utility_unlock_session");
      setGuide({ open: false, busy: false, error: "" });
      void checkAi();
    } catch (failure) {
      setGuide({ open: true, busy: false, error: errorText(failure) });
    }
  }, [checkAi]);

  const pressAiButton = useCallback(() => {
    switch (aiButtonAction(access.state, page)) {
      case "check":
        void checkAi();
        return;
      case "connect":
        void run(() => call("connect_account"));
        return;
      case "workspace":
        void showWorkspace();
        return;
      case "go-chat":
        go("chat");
        return;
      case "guide":
        openGuide();
    }
  }, [access.state, checkAi, go, openGuide, page, run, showWorkspace]);

  // ----- the side panel -----
  const panelShown = launcher && page === "root" && !panel.hidden;
  /** Enter, ArrowDown and ArrowUp in the search field go to the widget when the root offers nothing. */
  const intoPanel = useCallback(
    () => (queryRef.current.trim() !== "" && pageHandle.current?.nothing?.() === true) || (panel.narrow && panel.expanded),
    [panel.expanded, panel.narrow],
  );
  const enterPanel = useCallback(
    (last: boolean) => {
      if (panel.narrow && !panel.expanded) {
        panel.setExpanded(true);
        window.requestAnimationFrame(() => panelHandle.current?.focusResult(last));
        return;
      }
      panelHandle.current?.focusResult(last);
    },
    [panel],
  );

  // ----- keyboard -----
  const slackMode = page === "root" && desktop && launcher && slackQuery(query) !== null;
  const fullscreenChord = chordFor(settings, "fullscreen");
  useEffect(() => {
    const capture = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.repeat) return;
      if (!isComposing(event) && (matchesChord(event, "Control+Super+F", false) || matchesChord(event, fullscreenChord, false))) {
        event.preventDefault();
        void toggleFullscreen();
        return;
      }
      if (!launcher || isComposing(event) || guide.open || actionsOpen || dialogOpen()) return;
      // What is typed before the search field has the focus (the window has
      // just shown and the opening is still on its way) goes into the search.
      const typed = typedCharacter(event);
      if (typed !== null && fieldRef.current && (!document.activeElement || document.activeElement === document.body)) {
        event.preventDefault();
        queryRef.current += typed;
        setQueryState(queryRef.current);
        focusAtEnd(fieldRef.current);
        return;
      }
      for (const pane of PANE_KEYS) {
        if (matchesChord(event, chordFor(settings, `pane.${pane}`), false)) {
          event.preventDefault();
          // Settings could change what the running reply uses.
          if (pane === "settings" && replyRunning.current) return;
          go(pane);
          return;
        }
      }
    };
    const bubble = (event: KeyboardEvent) => {
      if (isComposing(event) || event.defaultPrevented || guide.open || clipboardGuide) return;
      if (event.key === "Escape") {
        event.preventDefault();
        if (pageRef.current === "chat" && chatHandle.current?.closeTransientView()) return;
        if (launcher) {
          hide();
          return;
        }
        if (actionsOpen) setActionsOpen(false);
        else if (queryRef.current !== "") setQueryState("");
        else if (pageRef.current !== "chat") go("chat");
        else hide();
        return;
      }
      if (matchesChord(event, chordFor(settings, "actions"), false)) {
        event.preventDefault();
        setActionsOpen((open) => !open);
        return;
      }
      if (actionsOpen) return;
      const target = event.target instanceof Element ? event.target : null;
      if (event.key === "Backspace" && launcher && !hasModifiers(event) && !event.repeat && !dialogOpen()) {
        const emptyMarkedField =
          (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) && target.value === "" && target.hasAttribute("data-backspace-to-apps");
        const paneMarked = mainRef.current?.querySelector("[data-backspace-pane]") !== null && !isEditable(document.activeElement);
        if (emptyMarkedField || paneMarked) {
          event.preventDefault();
          go("root");
        }
        return;
      }
      if (panelShown && pageRef.current === "root" && target === fieldRef.current && !hasModifiers(event)) {
        if (event.key === "F6" && !event.repeat) {
          event.preventDefault();
          enterPanel(false);
          return;
        }
        if ((event.key === "ArrowDown" || event.key === "ArrowUp") && intoPanel()) {
          event.preventDefault();
          enterPanel(event.key === "ArrowUp");
          return;
        }
      }
      if (event.key === "Tab" && !hasModifiers(event) && !event.repeat && pageRef.current === "root" && target === fieldRef.current) {
        event.preventDefault();
        pageHandle.current?.tab();
        return;
      }
      // The chat page keeps the arrows for its composer and its sources.
      if ((event.key === "ArrowDown" || event.key === "ArrowUp") && !hasModifiers(event) && pageRef.current !== "chat") {
        event.preventDefault();
        pageHandle.current?.move(event.key === "ArrowDown" ? 1 : -1);
      }
    };
    document.addEventListener("keydown", capture, true);
    document.addEventListener("keydown", bubble);
    return () => {
      document.removeEventListener("keydown", capture, true);
      document.removeEventListener("keydown", bubble);
    };
  }, [actionsOpen, clipboardGuide, enterPanel, fullscreenChord, go, guide.open, hide, intoPanel, launcher, panelShown, settings, toggleFullscreen]);

  // ----- layout -----
  const footer =
    page === "chat" && notice === "" && chatStatus.footer !== ""
      ? chatStatus.footer
      : footerText({ mode, page, notice, pasteAvailable: settings.pasteAvailable, slackMode, sidePanel: panelShown });
  const widgetName = WIDGET_NAMES[panel.kind];
  const revealShown = launcher && (panel.hidden || (panel.narrow && !panel.expanded));
  const panelReveal = revealShown ? (
    <button
      type="button"
      className="utility-panel-reveal"
      aria-label={`Show ${widgetName} widget`}
      onClick={() => {
        panel.reveal();
        focusField();
      }}
    >
      {widgetName}
      {query.trim() !== "" && !panel.hidden ? matchCountText(widgetCount) : ""}
    </button>
  ) : null;
  const promoteChord = chordFor(settings, "promote");
  const searchable = SEARCH_PAGES.includes(page);
  const flow = FLOW_OF_PAGE[page];
  const perfState = page === "root" ? data.appsStatus : page === "clipboard" ? pagePerfState : page === "links" ? linksPerf.state : undefined;
  // The clipboard is usable once its list arrived, with rows or without.
  const perfUsable =
    page === "links" ? linksPerf.usable : perfState === "ready" || (page === "clipboard" && perfState === "empty") ? perfState : undefined;
  const fullscreenTitle = `${windowState.fullscreen ? "Exit full screen" : "Full screen"} (${chordLabel(fullscreenChord || "Control+Super+F", "window")})`;

  const dragWindow = (event: ReactMouseEvent<HTMLElement>) => {
    if (!desktop || event.button !== 0) return;
    if ((event.target as Element).closest("button, input, select, textarea, a, dialog, [role='dialog']")) return;
    void startWindowDrag().catch(() => undefined);
  };

  const rootClasses = ["utility-app", `utility-${mode}`, `utility-page-${page}`, overlay ? "utility-titlebar-overlay" : ""].filter(Boolean).join(" ");
  return (
    <div
      className={rootClasses}
      data-native-toolbar={overlay ? "unified-compact" : undefined}
      style={{ ["--kova-window-point" as string]: `${100 / windowState.zoom}px` }}
    >
      {!desktop && <p className="utility-preview-banner">{PREVIEW_BANNER}</p>}
      <header className="utility-header" onMouseDown={dragWindow}>
        <h1 className="utility-title">{launcher ? "Launcher" : "Chat"}</h1>
        {searchable && (
          <div className="utility-search">
            <svg className="utility-search-glass" viewBox="0 0 24 24" aria-hidden="true">
              <circle cx="11" cy="11" r="6.5" />
              <path d="M16 16l4 4" />
            </svg>
            <input
              ref={fieldRef}
              className="utility-search-field"
              type="text"
              value={query}
              autoFocus
              spellCheck={false}
              aria-label={page === "root" ? "Search apps, settings and commands" : `Search ${pageTitle(page)}`}
              placeholder={page === "root" ? (launcher ? rootPlaceholder(panel.kind, panel.hidden) : "Apps, settings, commands…") : "Search…"}
              onChange={(event) => changeQuery(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
                  event.preventDefault();
                  if (panelShown && page === "root" && !event.altKey && !event.ctrlKey && !event.metaKey && intoPanel()) {
                    enterPanel(false);
                    return;
                  }
                  pageHandle.current?.enter();
                }
              }}
            />
            {page === "root" && !slackMode && (
              <button
                type="button"
                className="utility-ask-ai"
                title={query.trim() ? "Send in a new AI chat (Tab)" : "Open AI (Tab)"}
                onClick={() => pageHandle.current?.askAi()}
              >
                {query.trim() ? "Ask AI" : "Zazuv AR"} <kbd>Tab</kbd>
              </button>
            )}
          </div>
        )}
        {!searchable && <div className="utility-header-space" />}
        <div className="utility-controls">
          {desktop && <SoftwareUpdateButton onlyAvailable />}
          {access.accounts.length > 0 ? (
            <Select
              className="utility-ai-select"
              label="AI workspace"
              value={access.selected ?? ""}
              options={access.accounts.map((account) => ({ value: account.id, label: account.email }))}
              disabled={chatStatus.running}
              onChange={(next) => {
                if (chatHandle.current) chatHandle.current.switchWorkspace(next);
                else selectWorkspace(next);
              }}
            />
          ) : location === "local" ? (
            <span className="utility-ai-local">On this Mac</span>
          ) : (
            <button type="button" className="utility-ai-button" disabled={access.state === "checking"} onClick={pressAiButton}>
              {aiButtonLabel(access.state, page)}
            </button>
          )}
          <button
            type="button"
            className="utility-control"
            aria-label="Keyboard shortcuts"
            title="Keyboard shortcuts"
            onClick={() => {
              if (page === "settings") setSettingsRequest((before) => ({ section: "shortcuts", serial: before.serial + 1 }));
              else setShortcutsGroup(page === "draw" || page === "screenshot" ? "Draw & annotation" : "Inside the launcher");
            }}
          >
            ⌨
          </button>
          <button
            type="button"
            className="utility-control"
            aria-label={windowState.fullscreen ? "Exit full screen" : "Full screen"}
            title={fullscreenTitle}
            onClick={() => void toggleFullscreen()}
          >
            {/* Drawn: the two symbols are missing from common Linux fonts. */}
            <svg className="utility-control-icon" viewBox="0 0 24 24" aria-hidden="true">
              <path d={windowState.fullscreen ? "M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5" : "M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"} />
            </svg>
          </button>
          {!overlay && (
            <button type="button" className="utility-control" aria-label="Close" title="Close (Esc)" onClick={hide}>
              ×
            </button>
          )}
        </div>
      </header>
      <div className="utility-body">
        <LauncherSidebar
          page={page}
          settings={settings}
          busy={chatStatus.running}
          onSelect={(pane) => go(pane)}
          onOpenWorkspace={() => void showWorkspace()}
          onActions={() => setActionsOpen((open) => !open)}
        />
        <main className="utility-main" ref={mainRef} data-perf-flow={flow} data-perf-state={perfState} data-perf-usable={perfUsable}>
          {!launcher && page !== "chat" && (
            <div className="utility-back-row">
              <button type="button" className="utility-back" aria-label="Back" title="Back (Esc)" onClick={() => go("chat")}>
                ←
              </button>
              <span className="utility-back-title">{CHAT_WINDOW_PAGE_NAMES[page] ?? "Zazuv AR"}</span>
            </div>
          )}
          {page === "root" ? (
            <div className={`utility-root-split${panelShown && panel.narrow && panel.expanded ? " is-panel-only" : ""}`}>
            <RootPage
              panelReveal={panelReveal}
              handle={pageHandle}
              desktop={desktop}
              launcher={launcher}
              query={query}
              setQuery={changeQuery}
              selectedId={selectedId}
              setSelectedId={setSelectedId}
              data={data}
              saveSettings={async (input) => loaders.acceptSettings(await call("utility_update_settings", { input }))}
              run={run}
              setNotice={setNotice}
              setError={setError}
              go={go}
              goMailSearch={(text) => goMailSearch(text, query)}
              startChat={startChat}
              showWorkspace={showWorkspace}
              recordUse={recordUse}
              focusField={focusField}
            />
            {panelShown && (
              <div className="utility-panel-slot" hidden={panel.narrow && !panel.expanded}>
                <SidePanel
                  handle={panelHandle}
                  panel={panel}
                  desktop={desktop}
                  query={query.trim()}
                  actionsChord={chordFor(settings, "actions")}
                  quicklinks={data.quicklinks}
                  openLink={(id) => void run(() => call("utility_link_open", { input: { id } }))}
                  manageLinks={() => go("links")}
                  reloadQuicklinks={() => void loaders.loadQuicklinks()}
                  capturePaused={settings.capturePaused}
                  setUpCapture={() => setClipboardGuide(true)}
                  openClipboardHistory={() => go("clipboard")}
                  returnToSearch={() => fieldRef.current?.focus()}
                  onCount={setWidgetCount}
                  calendar={{
                    org: access.selected,
                    aiState: access.state,
                    travelMode: settings.calendarTravelMode ?? null,
                    connectKova: () => void run(() => call("connect_account")),
                    onConnected: markCalendarRestore,
                  }}
                />
              </div>
            )}
            </div>
          ) : page === "links" ? (
            <LinksPage
              handle={pageHandle}
              desktop={desktop}
              launcher={launcher}
              query={query}
              selectedId={selectedId}
              setSelectedId={setSelectedId}
              quicklinks={data.quicklinks}
              loadQuicklinks={loaders.loadQuicklinks}
              tracer={tracer}
              run={run}
              setNotice={setNotice}
              setError={setError}
              quicklinksFailed={data.quicklinksFailed}
              setPerfMarkers={setLinksPerf}
              reportWarm={reportLinksWarm}
            />
          ) : page === "snippets" ? (
            <SnippetsPage
              handle={pageHandle}
              query={query}
              selectedId={selectedId}
              setSelectedId={setSelectedId}
              snippets={data.snippets}
              error={data.snippetsError}
              pasteAvailable={settings.pasteAvailable}
              loadSnippets={loaders.loadSnippets}
              run={run}
              setNotice={setNotice}
            />
          ) : page === "chat" ? null : page === "screenshot" && launcher ? (
            <ScreenshotPane host={screenshotHost} />
          ) : (page === "textbox" || page === "draw") && launcher ? (
            <PackagePage host={{ ...packageHost, id: page }} />
          ) : page === "clipboard" ? (
            <ClipboardPage
              handle={pageHandle}
              desktop={desktop}
              query={query}
              kind={clipboardKind}
              setKind={setClipboardKind}
              settings={settings}
              selectedId={selectedId}
              setSelectedId={setSelectedId}
              tracer={tracer}
              reportWarm={reportClipboardWarm}
              setError={setError}
              setNotice={setNotice}
              saveSettings={saveSettings}
              openGuide={() => setClipboardGuide(true)}
              openActions={() => setActionsOpen(true)}
              closeActions={() => setActionsOpen(false)}
              goSnippets={() => go("snippets")}
              snippets={data.snippets}
              loadSnippets={loaders.loadSnippets}
              attach={(entry) => {
                chatHandle.current?.attachClipboard(entry);
                go("chat");
              }}
              setPerfState={setPagePerfState}
            />
          ) : page === "settings" ? (
            <SettingsPage
              desktop={desktop}
              settings={settings}
              status={data.settingsStatus}
              reload={() => void loaders.loadSettings()}
              save={saveSettings}
              setNotice={setNotice}
              request={settingsRequest}
              workspaceLabel={workspaceLabel(
                access.accounts.find((account) => account.id === access.selected)?.email ?? null,
                location === "local",
                access.state,
              )}
              account={access.state === "ready" ? (access.accounts.find((account) => account.id === access.selected) ?? null) : null}
              nameOf={(path) => targetName(path, data.apps)}
              openClipboardGuide={() => setClipboardGuide(true)}
              openSessionGuide={openGuide}
              showWorkspace={() => void showWorkspace()}
              hideLauncher={hide}
              calendar={{ org: access.selected, aiState: access.state, connectKova: () => void run(() => call("connect_account")) }}
            />
          ) : page === "mailsearch" ? (
            <MailSearchPage
              key={sessionSerial}
              desktop={desktop}
              initialQuery={query}
              leftForSettings={() => {
                leftForMailSettings.current = true;
              }}
            />
          ) : page === "processes" && launcher ? (
            <ProcessesPage desktop={desktop} initialQuery={query} />
          ) : (
            <PageNotAvailable page={page} />
          )}
          <ChatPage
            handle={chatHandle}
            mode={mode}
            desktop={desktop}
            shown={page === "chat"}
            access={access}
            location={location}
            setLocation={setLocation}
            selectWorkspace={selectWorkspace}
            checkAi={(options) => void checkAi(options)}
            pressAiButton={pressAiButton}
            unlock={() => void unlock()}
            setChecking={() => {
              resetAi();
              void checkAi();
            }}
            setError={setError}
            setNotice={setNotice}
            run={run}
            showChat={() => go("chat")}
            goMailSearch={(text) => goMailSearch(text, "")}
            goClipboard={() => go("clipboard")}
            showWorkspace={() => void showWorkspace()}
            promoteTitle={promoteChord ? `Continue in Chat (${chordLabel(promoteChord, "window")})` : "Continue in Chat"}
            onStatus={setChatStatus}
          />
        </main>
      </div>
      {error && (
        <div className="utility-error" role="alert">
          <span>{error}</span>
          {!slackMode && (
            <button type="button" onClick={() => void showWorkspace()}>
              Open workspace ↗
            </button>
          )}
          {slackMode && (
            <button type="button" onClick={() => pageHandle.current?.refreshSlack()}>
              Refresh channels
            </button>
          )}
        </div>
      )}
      {footer !== null && (
        <footer className="utility-footer">
          <span className="utility-footer-text">{footer}</span>
          {!launcher && (
            <button type="button" className="utility-footer-actions" aria-expanded={actionsOpen} onClick={() => setActionsOpen((open) => !open)}>
              Actions <kbd>{chordLabel(chordFor(settings, "actions"), "window")}</kbd>
            </button>
          )}
        </footer>
      )}
      {actionsOpen && (
        <ActionPanel
          mode={mode}
          page={page}
          settings={settings}
          hasConversation={chatStatus.hasConversation}
          pageItems={() => pageHandle.current?.actions?.() ?? []}
          onEnter={() => {
            setActionsOpen(false);
            pageHandle.current?.enter();
          }}
          onGo={(next) => go(next)}
          onSearchMail={() => goMailSearch("", "")}
          onPromote={() => {
            setActionsOpen(false);
            chatHandle.current?.promote();
          }}
          onWorkspace={() => {
            setActionsOpen(false);
            void showWorkspace();
          }}
          onClose={() => setActionsOpen(false)}
        />
      )}
      {shortcutsGroup && (
        <ShortcutDialog
          settings={settings}
          requested={shortcutsRequest}
          onSave={async (shortcuts) => loaders.acceptSettings(await call("utility_update_settings", { input: { shortcuts } }))}
          onClose={() => setShortcutsGroup(null)}
        />
      )}
      {clipboardGuide && (
        <ClipboardGuide
          settings={settings}
          known={data.settingsStatus === "ready"}
          save={saveSettings}
          markPrompted={markClipboardPrompted}
          onClose={() => setClipboardGuide(false)}
        />
      )}
      {guide.open && (
        <SessionGuide
          serviceHost="the Kova workspace service"
          identifier={__KOVA_IDENTIFIER__}
          busy={guide.busy}
          error={guide.error}
          onClose={() => setGuide({ open: false, busy: false, error: "" })}
          onSignIn={() => {
            setGuide({ open: false, busy: false, error: "" });
            void run(() => call("connect_account"));
          }}
          onUnlock={() => void unlock()}
        />
      )}
    </div>
  );
}
