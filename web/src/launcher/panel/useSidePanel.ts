// The side panel's choices: the widget kind and the hidden flag (both kept
// in local storage), the expansion of narrow windows and whether the window
// is narrow now.

import { useCallback, useEffect, useState } from "react";
import { readStored, writeStored } from "../core";
import { HIDDEN_KEY, KIND_KEY, NARROW_WIDTH, readKind, type WidgetKind } from "./widgetText";

export interface SidePanelState {
  kind: WidgetKind;
  hidden: boolean;
  expanded: boolean;
  narrow: boolean;
  /** Shown beside (or, narrow and expanded, instead of) the results. */
  visible: boolean;
  setKind: (kind: WidgetKind) => void;
  hide: () => void;
  reveal: () => void;
  setExpanded: (expanded: boolean) => void;
}

function isNarrow(): boolean {
  return window.innerWidth <= NARROW_WIDTH;
}

export function useSidePanel(): SidePanelState {
  const [kind, setKindState] = useState<WidgetKind>(() => readKind(readStored(KIND_KEY)));
  const [hidden, setHidden] = useState(() => readStored(HIDDEN_KEY) === "yes");
  const [expanded, setExpanded] = useState(false);
  const [narrow, setNarrow] = useState(isNarrow);

  useEffect(() => {
    const resized = () => setNarrow(isNarrow());
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }, []);

  const setKind = useCallback((next: WidgetKind) => {
    writeStored(KIND_KEY, next);
    setKindState(next);
  }, []);
  const hide = useCallback(() => {
    writeStored(HIDDEN_KEY, "yes");
    setHidden(true);
    setExpanded(false);
  }, []);
  const reveal = useCallback(() => {
    writeStored(HIDDEN_KEY, "no");
    setHidden(false);
    setExpanded(true);
  }, []);

  const visible = !hidden && (!narrow || expanded);
  return { kind, hidden, expanded, narrow, visible, setKind, hide, reveal, setExpanded };
}
