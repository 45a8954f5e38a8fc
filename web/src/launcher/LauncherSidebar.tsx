// The launcher's pane list with each pane's key, and its footer buttons.

import { chordAria, chordFor, chordLabel } from "../shortcuts";
import { LauncherPanes, type PaneId } from "./panes";
import { PaneIcon } from "./PaneIcon";
import type { UtilitySettings } from "./types";

export interface LauncherSidebarProps {
  page: string;
  settings: UtilitySettings;
  busy: boolean;
  onSelect: (pane: PaneId) => void;
  onOpenWorkspace: () => void;
  onActions: () => void;
}

/** The name with the chord's key letter underlined, where the name has it. */
export function UnderlinedName({ name, chord }: { name: string; chord: string }) {
  const key = chord === "" ? "" : (chord.split("+").pop() ?? "");
  const at = key.length === 1 ? name.toUpperCase().indexOf(key.toUpperCase()) : -1;
  if (at < 0) return <>{name}</>;
  return (
    <>
      {name.slice(0, at)}
      <u>{name.slice(at, at + 1)}</u>
      {name.slice(at + 1)}
    </>
  );
}

function badge(chord: string): string {
  return chordLabel(chord, "window");
}

function PaneButton({ id, name, props }: { id: PaneId; name: string; props: LauncherSidebarProps }) {
  const chord = chordFor(props.settings, `pane.${id}`);
  const label = id === "settings" ? "Launcher settings" : name;
  const current = props.page === id;
  return (
    <button
      type="button"
      className={`utility-sidebar-pane${current ? " is-current" : ""}`}
      aria-label={label}
      aria-current={current ? "page" : undefined}
      aria-keyshortcuts={chordAria(chord, "window")}
      title={chord ? `${name} (${badge(chord)})` : name}
      disabled={id === "settings" && props.busy}
      onClick={() => props.onSelect(id)}
    >
      <PaneIcon id={id} />
      <span className="utility-sidebar-name">
        <UnderlinedName name={name} chord={chord} />
      </span>
      {chord && <kbd className="utility-sidebar-key">{badge(chord)}</kbd>}
    </button>
  );
}

export function LauncherSidebar(props: LauncherSidebarProps) {
  const actionsChord = chordFor(props.settings, "actions");
  const settingsPane = LauncherPanes.find((pane) => pane.id === "settings")!;
  return (
    <nav className="utility-sidebar" aria-label="Launcher features">
      <div className="utility-sidebar-panes">
        {LauncherPanes.filter((pane) => pane.id !== "settings").map((pane) => (
          <PaneButton key={pane.id} id={pane.id} name={pane.name} props={props} />
        ))}
      </div>
      <div className="utility-sidebar-footer">
        <PaneButton id="settings" name={settingsPane.name} props={props} />
        <button type="button" className="utility-sidebar-pane" title="Open workspace" onClick={props.onOpenWorkspace}>
          <PaneIcon id="mail" />
          <span className="utility-sidebar-name">Workspace ↗</span>
        </button>
        <button
          type="button"
          className="utility-sidebar-pane"
          aria-label="Actions"
          aria-keyshortcuts={chordAria(actionsChord, "window")}
          title={actionsChord ? `Actions (${badge(actionsChord)})` : "Actions"}
          onClick={props.onActions}
        >
          <PaneIcon id="actions" />
          <span className="utility-sidebar-name">Actions</span>
          {actionsChord && <kbd className="utility-sidebar-key">{badge(actionsChord)}</kbd>}
        </button>
      </div>
    </nav>
  );
}
