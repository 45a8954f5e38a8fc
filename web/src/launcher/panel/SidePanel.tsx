// The root's side panel: one widget beside the results, its header with the
// widget picker and the options menu, and its keyboard model.

import { useCallback, useEffect, useImperativeHandle, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { PaneIcon } from "../PaneIcon";
import type { Quicklink } from "../types";
import { ActionMenu, type MenuAction, type MenuRequest } from "./ActionMenu";
import { CalendarWidget } from "./calendar/CalendarWidget";
import type { TravelMode } from "./calendar/calendarTypes";
import { ClipboardWidget } from "./ClipboardWidget";
import { LinksWidget } from "./LinksWidget";
import { RecentsWidget } from "./RecentsWidget";
import type { SidePanelState } from "./useSidePanel";
import { isWidgetActionKey, widgetResults } from "./widgetKeys";
import { WIDGET_KINDS, WIDGET_NAMES, type WidgetKind } from "./widgetText";
import "./panel.css";

export interface SidePanelHandle {
  /** Focuses the first (or last) result, or the picker button when there is none. */
  focusResult(last?: boolean): void;
}

export interface SidePanelProps {
  handle: RefObject<SidePanelHandle | null>;
  panel: SidePanelState;
  desktop: boolean;
  query: string;
  actionsChord: string;
  quicklinks: Quicklink[] | null;
  openLink: (id: string) => void;
  manageLinks: () => void;
  reloadQuicklinks: () => void;
  capturePaused: boolean;
  setUpCapture: () => void;
  openClipboardHistory: () => void;
  returnToSearch: () => void;
  onCount: (count: number) => void;
  /** The selected workspace and whether its AI access is ready, for the workspace calendars. */
  calendar: { org: string | null; aiState: string; travelMode: TravelMode | null; connectKova: () => void; onConnected?: () => void };
}

const PANE_ICONS: Record<WidgetKind, string> = { calendar: "calendar", links: "links", recents: "recents", clipboard: "clipboard" };

type OpenMenu = (MenuRequest & { which: "picker" | "options" }) | null;

export function SidePanel(props: SidePanelProps) {
  const { panel, query, returnToSearch } = props;
  const { kind } = panel;
  const name = WIDGET_NAMES[kind];
  const region = useRef<HTMLElement>(null);
  const results = useRef<HTMLDivElement>(null);
  const picker = useRef<HTMLButtonElement>(null);
  const options = useRef<HTMLButtonElement>(null);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [optionsMode, setOptionsMode] = useState(false);

  // A change of kind ends options mode and open menus; kind and query scroll the results up.
  useEffect(() => {
    setOptionsMode(false);
    setMenu(null);
  }, [kind]);
  useEffect(() => {
    results.current?.scrollTo?.({ top: 0 });
  }, [kind, query]);

  const focusResult = useCallback((last = false) => {
    const found = widgetResults(results.current);
    const target = last ? found.at(-1) : found[0];
    (target ?? picker.current)?.focus();
  }, []);
  useImperativeHandle(props.handle, () => ({ focusResult }), [focusResult]);

  const leaveOptions = () => {
    setOptionsMode(false);
    window.requestAnimationFrame(() => options.current?.focus());
  };
  const openPicker = () => picker.current && setMenu({ which: "picker", anchor: picker.current });
  const openOptions = (at?: { x: number; y: number }) => options.current && setMenu({ which: "options", anchor: options.current, at });

  const optionActions: MenuAction[] = [
    ...(kind === "calendar" ? [{ label: "Choose calendars", run: () => setOptionsMode(true) }] : []),
    ...(kind === "links" ? [{ label: "Manage quicklinks", run: props.manageLinks }] : []),
    ...(kind === "clipboard" ? [{ label: "Open history with previews…", run: props.openClipboardHistory }] : []),
    { label: "Switch widget", run: () => window.requestAnimationFrame(openPicker) },
    { label: "Hide panel", run: () => {
      panel.hide();
      returnToSearch();
    } },
  ];
  const pickerActions: MenuAction[] = WIDGET_KINDS.map((choice) => ({
    label: WIDGET_NAMES[choice],
    checked: choice === kind,
    run: () => {
      panel.setKind(choice);
      setOptionsMode(false);
      window.requestAnimationFrame(() => picker.current?.focus());
    },
  }));

  function keys(event: KeyboardEvent<HTMLElement>) {
    if (event.defaultPrevented) return;
    const native = event.nativeEvent;
    if (isWidgetActionKey(native, props.actionsChord)) {
      event.preventDefault();
      openOptions();
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || native.isComposing) return;
    if ((event.key === "Escape" || event.key === "F6") && !event.repeat) {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape" && optionsMode) leaveOptions();
      else {
        panel.setExpanded(false);
        returnToSearch();
      }
      return;
    }
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      const found = widgetResults(results.current);
      const at = found.indexOf(document.activeElement as HTMLElement);
      if (at < 0) return;
      event.preventDefault();
      event.stopPropagation();
      const step = event.key === "ArrowDown" ? 1 : -1;
      found[(at + step + found.length) % found.length]!.focus();
    }
  }

  let widget;
  if (kind === "links") {
    widget = <LinksWidget query={query} quicklinks={props.quicklinks} openLink={props.openLink} manageLinks={props.manageLinks} onCount={props.onCount} />;
  } else if (kind === "recents") {
    widget = <RecentsWidget query={query} actionsChord={props.actionsChord} manageLinks={props.manageLinks} reloadQuicklinks={props.reloadQuicklinks} onCount={props.onCount} />;
  } else if (kind === "clipboard") {
    widget = (
      <ClipboardWidget
        desktop={props.desktop}
        query={query}
        actionsChord={props.actionsChord}
        capturePaused={props.capturePaused}
        setUpCapture={props.setUpCapture}
        onCount={props.onCount}
      />
    );
  } else {
    widget = (
      <CalendarWidget
        optionsMode={optionsMode}
        org={props.calendar.org}
        aiState={props.calendar.aiState}
        travelMode={props.calendar.travelMode}
        query={query}
        actionsChord={props.actionsChord}
        connectKova={props.calendar.connectKova}
        onConnected={props.calendar.onConnected}
        onCount={props.onCount}
      />
    );
  }

  return (
    <section
      className={`side-panel${panel.narrow ? " is-narrow" : ""}`}
      aria-label={`${name} widget`}
      aria-description="Use the arrow keys to move between matches. Escape returns to search."
      ref={region}
      onKeyDown={keys}
    >
      <header
        className="side-panel-header"
        onContextMenu={(event) => {
          event.preventDefault();
          openOptions({ x: event.clientX, y: event.clientY });
        }}
      >
        <PaneIcon id={PANE_ICONS[kind]} className="side-panel-icon" />
        <button type="button" className="side-panel-picker" ref={picker} aria-label={`Switch widget: ${name}`} aria-haspopup="menu" onClick={openPicker}>
          {name} <span aria-hidden="true">⌄</span>
        </button>
        <span className="side-panel-space" />
        <button
          type="button"
          className="side-panel-options"
          ref={options}
          aria-label={`${name} options`}
          aria-haspopup={optionsMode ? undefined : "menu"}
          onClick={() => (optionsMode ? leaveOptions() : openOptions())}
        >
          {optionsMode ? "Done" : "•••"}
        </button>
        {panel.narrow && (
          <button
            type="button"
            className="side-panel-close"
            aria-label="Return to apps"
            onClick={() => {
              panel.setExpanded(false);
              returnToSearch();
            }}
          >
            ×
          </button>
        )}
      </header>
      <div className="side-panel-results" ref={results}>
        {widget}
      </div>
      {menu?.which === "options" && <ActionMenu anchor={menu.anchor} at={menu.at} label={`${name} options`} actions={optionActions} onClose={() => setMenu(null)} />}
      {menu?.which === "picker" && <ActionMenu anchor={menu.anchor} label="Choose a widget" actions={pickerActions} onClose={() => setMenu(null)} />}
    </section>
  );
}
