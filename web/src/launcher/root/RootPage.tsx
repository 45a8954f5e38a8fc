// The root page: one search over apps, quicklinks, tools, System Settings
// destinations and snippets, with the calculator, Caffeinate, Slack mode,
// Ask AI and learned shortcuts.

import { useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import { targetName, type Page } from "../panes";
import { PaneIcon } from "../PaneIcon";
import type { ActionItem } from "../shell/ActionPanel";
import type { LauncherData } from "../shell/useLauncherData";
import { CalculatorHatchling } from "../../views/settings/CalculatorHatchling";
import { isHatchlingQuery, loadCalculator, type Calculator } from "./calculator";
import { CAFFEINATE_HINT } from "./caffeinate";
import { aliasToTeach, learningFeedback } from "./learning";
import { mailSentence } from "./mailIntent";
import { MAX_ROWS, rankRows, rowTier } from "./rank";
import { allCandidateNames, appRowVariants, buildRows, type ResultRow } from "./rows";
import { slackEmptyText, slackMatches, slackQuery, slackRows, slackSummary, type SlackRow } from "./slack";
import { keepOrder, type OrderMemory } from "./stableOrder";
import { useCaffeinate, useLearning, useSlackChannels } from "./useRootSources";

/** What the shell's keys and buttons ask of the shown page. */
export interface PageHandle {
  enter(): void;
  tab(): void;
  move(delta: 1 | -1): void;
  askAi(): void;
  refreshSlack(): void;
  /** The shown page's own items for the action panel. */
  actions?(): ActionItem[];
  /** Nothing to choose: no rows, no calculator answer, no Slack mode. */
  nothing?(): boolean;
}

export interface RootPageProps {
  handle: RefObject<PageHandle | null>;
  desktop: boolean;
  launcher: boolean;
  query: string;
  setQuery: (text: string) => void;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  data: LauncherData;
  saveSettings: (input: { appSort: string }) => Promise<void>;
  run: (operation: () => Promise<unknown>, notice?: string) => Promise<boolean>;
  setNotice: (text: string) => void;
  setError: (text: string) => void;
  go: (page: Page, alias?: string, options?: { initialQuery?: string; record?: boolean }) => void;
  goMailSearch: (text: string) => void;
  startChat: (text: string) => void;
  showWorkspace: (alias?: string) => Promise<unknown>;
  recordUse: (id: string, alias?: string) => Promise<void>;
  focusField: () => void;
  /** The side panel's reveal button for the tools row, when it shows. */
  panelReveal?: ReactNode;
}

type ListRow = ResultRow | (SlackRow & { slack: true });

function isSlackRow(row: ListRow): row is SlackRow & { slack: true } {
  return "slack" in row;
}

export function RootPage(props: RootPageProps) {
  const { data, query, desktop, launcher } = props;
  const slackText = desktop && launcher ? slackQuery(query) : null;
  const slackMode = slackText !== null;
  const liveLauncher = desktop && launcher;
  const caffeinate = useCaffeinate(liveLauncher);
  const slack = useSlackChannels(slackMode);
  const { learning, busy: learningBusy, undo } = useLearning(desktop);
  const appSort = data.settings.appSort ?? "openCount";
  const stillLoading = (data.quicklinks === null && !data.quicklinksFailed) || (data.snippets === null && !data.snippetsFailed);
  const order = useRef<OrderMemory | null>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const appsForQuery = useMemo(() => appRowVariants(data.apps), [data.apps]);
  const applications = appsForQuery(query);
  const allRows = useMemo(
    () =>
      buildRows(query, {
        apps: data.apps,
        commands: data.commands,
        quicklinks: data.quicklinks ?? [],
        destinations: data.destinations,
        snippets: data.snippets ?? [],
        desktop,
        caffeinate: caffeinate.state,
        pasteAvailable: data.settings.pasteAvailable,
      }, applications),
    [query, applications, data.apps, data.commands, data.quicklinks, data.destinations, data.snippets, desktop, caffeinate.state, data.settings.pasteAvailable],
  );

  const rows: ListRow[] = useMemo(() => {
    if (slackMode) {
      if (!slack.index) return [];
      return slackRows(slack.index, slackMatches(slack.index, slackText)).map((row) => ({ ...row, slack: true as const }));
    }
    const remembered = order.current?.query === query ? new Set(order.current.ids) : undefined;
    const ranked = rankRows(allRows, query, appSort, MAX_ROWS, remembered);
    const kept = keepOrder(order.current, query, ranked, stillLoading, MAX_ROWS);
    order.current = kept.memory;
    return kept.rows;
  }, [slackMode, slack.index, slackText, allRows, query, appSort, stillLoading]);

  const [calculate, setCalculate] = useState<Calculator | null>(null);
  useEffect(() => {
    let live = true;
    loadCalculator().then(
      (calculator) => live && setCalculate(() => calculator),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const result = useMemo(() => (slackMode || !calculate ? null : calculate(query)), [slackMode, calculate, query]);
  const selected = rows.find((row) => row.id === props.selectedId) ?? rows[0];
  const selectedIndex = selected ? rows.indexOf(selected) : -1;

  useEffect(() => {
    listRef.current?.scrollTo?.({ top: 0 });
  }, [query]);
  useEffect(() => {
    if (selectedIndex >= 0) document.getElementById(`utility-row-${selectedIndex}`)?.scrollIntoView?.({ block: "nearest" });
  }, [selectedIndex]);

  const teach = useCallback(
    (row: ResultRow): string | undefined => {
      const learns = row.kind === "app" || row.kind === "tool";
      const ownNames = [row.name, ...(row.kind === "app" ? row.aliases : row.keywords), ...row.learnedAliases];
      return aliasToTeach(query, { learns, ownNames, tier: rowTier(row, query) }, allCandidateNames(allRows));
    },
    [allRows, query],
  );

  const runCaffeinate = useCallback(
    async (request: NonNullable<Extract<ResultRow["action"], { kind: "caffeinate" }>["request"]> | null, alias?: string) => {
      if (request === null) {
        props.setNotice(CAFFEINATE_HINT);
        return;
      }
      if (request.action === "status") {
        await caffeinate.refresh();
        return;
      }
      props.setError("");
      try {
        const answer = await call("launcher_caffeinate", { input: request });
        caffeinate.accept(answer);
        if (query.trim() !== "") props.setQuery("caffeinate");
        props.setNotice(answer === null ? "Caffeinate stopped" : "Kova is keeping your Mac awake");
        await props.recordUse("caffeinate", alias);
      } catch (failure) {
        props.setError(errorText(failure));
      }
    },
    [caffeinate, props, query],
  );

  const choose = useCallback(
    (row: ListRow) => {
      if (isSlackRow(row)) {
        void props.run(async () => {
          await call("launcher_open_slack_channel", { teamId: row.channel.teamId, id: row.channel.id });
          await props.recordUse("slackchannel");
        });
        return;
      }
      const alias = teach(row);
      const action = row.action;
      switch (action.kind) {
        case "open-app":
          void props.run(() => call("launcher_open", { input: alias ? { path: action.path, alias } : { path: action.path } }));
          return;
        case "open-link":
          void props.run(() => call("utility_link_open", { input: { id: action.id } }));
          return;
        case "go":
          props.go(action.page, alias);
          return;
        case "slack-mode":
          props.setQuery("slack #");
          props.focusField();
          return;
        case "processes":
          props.go("processes", alias, { initialQuery: action.initialQuery });
          return;
        case "caffeinate":
          void runCaffeinate(action.request, alias);
          return;
        case "reopen-screenshot":
          props.go("screenshot", undefined, { record: false });
          void props.run(async () => {
            await call("capture_reopen");
            await props.recordUse("reopenscreenshot", alias);
          });
          return;
        case "calculator":
          void props.recordUse("calculator", alias);
          props.setNotice("Try 20% of 150, or 10 km to miles");
          props.focusField();
          return;
        case "mail-search":
          props.goMailSearch("");
          return;
        case "workspace":
          void props.showWorkspace(alias);
          return;
        case "system-setting":
          void props.run(() => call("launcher_open_system_setting", { id: action.id }));
          return;
        case "snippet":
          void props.run(
            () => call("utility_snippet_action", { id: action.id, action: data.settings.pasteAvailable ? "paste" : "copy" }),
            data.settings.pasteAvailable ? undefined : "Snippet copied",
          );
      }
    },
    [data.settings.pasteAvailable, props, runCaffeinate, teach],
  );

  const copyResult = useCallback(() => {
    if (result === null) return;
    void props.run(async () => {
      await call("utility_copy_text", { input: { text: result } });
      await props.recordUse("calculator");
    }, "Copied result");
  }, [props, result]);

  const askAi = useCallback(() => {
    const text = query.trim();
    if (text === "") {
      props.go("chat");
      return;
    }
    const mail = mailSentence(text);
    if (mail !== null) {
      props.goMailSearch(mail);
      return;
    }
    props.startChat(text);
  }, [props, query]);

  useImperativeHandle(
    props.handle,
    () => ({
      enter() {
        if (result !== null) copyResult();
        else if (selected) choose(selected);
      },
      tab() {
        if (!slackMode) {
          askAi();
          return;
        }
        if (selected && isSlackRow(selected)) props.setQuery(selected.completion);
      },
      move(delta) {
        if (rows.length === 0) return;
        const next = (selectedIndex + delta + rows.length) % rows.length;
        props.setSelectedId(rows[next]!.id);
      },
      askAi,
      nothing() {
        return !slackMode && rows.length === 0 && result === null;
      },
      refreshSlack() {
        void slack.load();
      },
    }),
    [askAi, choose, copyResult, props, result, rows, selected, selectedIndex, slack, slackMode],
  );

  const feedback =
    !slackMode && learning.undo ? learningFeedback(learning.undo, targetName(learning.undo.path, data.apps)) : null;
  const empty = rows.length === 0 && result === null;

  return (
    <section className="utility-root" aria-label="Search results">
      {slackMode && slack.index && (
        <div className="utility-root-note">
          <span>{slackSummary(slack.index)}</span>
          {slack.index.unavailableWorkspaces > 0 && (
            <button type="button" onClick={() => void slack.load()}>
              Refresh channels
            </button>
          )}
        </div>
      )}
      {!slackMode && query.trim() !== "" && props.panelReveal && <div className="utility-root-furniture utility-root-reveal-row">{props.panelReveal}</div>}
      {!slackMode && query.trim() === "" && (
        <div className="utility-root-furniture">
          <span title="App and tool opens in Kova. App counts include your imported history; tool counts start with this update.">
            Opens on this Mac
          </span>
          <div className="utility-sort" role="group" aria-label="Sort">
            {(
              [
                ["openCount", "Most opened"],
                ["alphabetical", "A–Z"],
              ] as const
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                aria-pressed={appSort === value}
                onClick={() => {
                  props.setSelectedId(null);
                  void props.run(() => props.saveSettings({ appSort: value }));
                  props.focusField();
                }}
              >
                {label}
              </button>
            ))}
          </div>
          {props.panelReveal}
        </div>
      )}
      {feedback && (
        <div className="utility-learning" role="status">
          <span>{feedback}</span>
          <button
            type="button"
            aria-label="Undo learning change"
            disabled={learningBusy}
            onClick={() => void undo(learning.undo!.token).catch((failure: unknown) => props.setError(errorText(failure)))}
          >
            Undo
          </button>
        </div>
      )}
      {result !== null && (
        <button type="button" className="utility-calculator" onClick={copyResult}>
          <span className="utility-calculator-query">{query.trim()}</span>
          <span className="utility-calculator-equals" aria-hidden="true">
            =
          </span>
          <span className="utility-calculator-result">{result}</span>
          {isHatchlingQuery(query, result) && <CalculatorHatchling />}
          <span className="utility-calculator-hint">Copy result ↵</span>
        </button>
      )}
      <ul className="utility-results" role="listbox" aria-label="Results" ref={listRef} data-perf-anchor="">
        {rows.map((row, index) => (
          <li
            key={row.id}
            id={`utility-row-${index}`}
            role="option"
            aria-selected={row === selected}
            className={`utility-row${row === selected ? " is-selected" : ""}`}
            onMouseMove={() => {
              if (row !== selected) props.setSelectedId(row.id);
            }}
            onClick={() => choose(row)}
          >
            <span className="utility-row-icon">
              {!isSlackRow(row) && row.icon ? <img src={row.icon} alt="" width={28} height={28} /> : <PaneIcon id={isSlackRow(row) ? "slackchannel" : (row.glyph ?? "")} />}
            </span>
            <span className="utility-row-text">
              <span className="utility-row-name">{row.name}</span>
              {row.detail && <span className="utility-row-detail">{row.detail}</span>}
            </span>
            {!isSlackRow(row) && row.kind === "app" && <span className="utility-row-kind">Application</span>}
            {row === selected && (
              <kbd className="utility-row-enter" aria-hidden="true">
                ↵
              </kbd>
            )}
          </li>
        ))}
      </ul>
      {empty && (
        <div className="utility-empty">
          {slackMode ? (
            slack.error ? (
              <>
                <p>{slack.error}</p>
                <button type="button" onClick={() => void slack.load()}>
                  Retry
                </button>
              </>
            ) : (
              <p>{slackEmptyText(slack.index)}</p>
            )
          ) : (
            <p>
              {query.trim() !== "" && stillLoading
                ? "Checking saved results…"
                : query.trim() !== "" && (data.quicklinksFailed || data.snippetsFailed)
                  ? "Some saved results are unavailable."
                  : "No matches in Apps. Press Tab to ask AI."}
            </p>
          )}
        </div>
      )}
    </section>
  );
}
