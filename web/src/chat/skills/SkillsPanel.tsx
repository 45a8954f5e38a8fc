// The skills panel, shown in place of the transcript: the skills found on
// this computer, a search over them, and the project whose skills come first.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";
import { filterSkills, FIRST_SHOWN, MORE_STEP, readSelectedSkill, readSkillList, type SelectedSkill, type SkillList } from "./skillList";

export interface SkillsPanelProps {
  selected: SelectedSkill | null;
  onSelect: (skill: SelectedSkill | null) => void;
  onPending: (pending: boolean) => void;
  onClose: () => void;
}

export function SkillsPanel({ selected, onSelect, onPending, onClose }: SkillsPanelProps) {
  const [list, setList] = useState<SkillList | null>(null);
  const [search, setSearch] = useState("");
  const [shown, setShown] = useState(FIRST_SHOWN);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const counter = useRef(0);
  const running = useRef(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const callbacks = useRef({ onSelect, onPending });
  callbacks.current = { onSelect, onPending };
  const listRef = useRef(list);
  listRef.current = list;

  useEffect(() => {
    const ticket = ++counter.current;
    call("utility_chat_skills", {}).then(
      (answer) => {
        if (ticket === counter.current) setList(readSkillList(answer));
      },
      (failure: unknown) => {
        if (ticket === counter.current) setError(errorText(failure));
      },
    );
    return () => {
      counter.current += 1;
      callbacks.current.onPending(false);
    };
  }, []);

  const hasSkills = (list?.skills.length ?? 0) > 0;
  useEffect(() => {
    if (hasSkills) searchRef.current?.focus();
  }, [hasSkills]);

  /** Runs one operation at a time; an answer of an older operation is dropped. */
  const operate = useCallback(async (work: () => Promise<unknown>, done: (answer: unknown) => void) => {
    if (running.current) return;
    running.current = true;
    const ticket = ++counter.current;
    setBusy(true);
    setError("");
    callbacks.current.onPending(true);
    try {
      const answer = await work();
      if (ticket === counter.current) done(answer);
    } catch (failure) {
      if (ticket === counter.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (ticket === counter.current) {
        setBusy(false);
        callbacks.current.onPending(false);
      }
    }
  }, []);

  const replaceList = (answer: unknown, projectOperation: boolean) => {
    const next = readSkillList(answer);
    if (projectOperation && next.project !== (listRef.current?.project ?? null)) callbacks.current.onSelect(null);
    setList(next);
    setShown(FIRST_SHOWN);
  };

  const matches = useMemo(() => filterSkills(list?.skills ?? [], search), [list, search]);
  const visible = matches.slice(0, shown);
  const hidden = matches.length - visible.length;

  return (
    <section className="chat-skills" aria-label="Agent skills">
      <header className="chat-skills-header">
        <div>
          <h2>Skills {list ? list.skills.length : ""}</h2>
          <p>Choose instructions for your next message.</p>
        </div>
        <button type="button" onClick={onClose}>
          Back to chat
        </button>
      </header>
      {error && (
        <p className="chat-skills-error" role="alert">
          {error}
        </p>
      )}
      {hasSkills && (
        <input
          ref={searchRef}
          type="search"
          className="chat-skills-search"
          aria-label="Search skills"
          placeholder="Search skills…"
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setShown(FIRST_SHOWN);
          }}
        />
      )}
      {!list && !error && <p className="chat-skills-note">Reading skill names…</p>}
      {list && !hasSkills && (
        <p className="chat-skills-note">
          {"Add a "}
          <code>SKILL.md</code>
          {" inside "}
          <code>~/.agent/skills/&lt;name&gt;/</code>
          {" or "}
          <code>~/.agents/skills/&lt;name&gt;/</code>
          {", or choose a project below."}
        </p>
      )}
      {hasSkills && matches.length === 0 && <p className="chat-skills-note">No matching skills.</p>}
      {visible.length > 0 && (
        <div className="chat-skills-grid">
          {visible.map((skill) => (
            <button
              key={skill.id}
              type="button"
              className="chat-skill"
              title={skill.description}
              aria-pressed={selected?.name === skill.name}
              disabled={busy}
              onClick={() =>
                void operate(
                  () => call("utility_chat_skill", { id: skill.id, name: skill.name }),
                  (answer) => {
                    const loaded = readSelectedSkill(answer);
                    if (loaded) callbacks.current.onSelect(loaded);
                  },
                )
              }
            >
              <span className="chat-skill-name">{skill.name}</span>
              <span className="chat-skill-source">{skill.source}</span>
              <span className="chat-skill-description">{skill.description}</span>
            </button>
          ))}
        </div>
      )}
      {hidden > 0 && (
        <button type="button" className="chat-skills-more" onClick={() => setShown((count) => count + MORE_STEP)}>
          Show more skills ({hidden})
        </button>
      )}
      <details className="chat-skill-folders">
        <summary>Skill folders</summary>
        <p>Personal skills come from ~/.agent/skills and ~/.agents/skills. A project’s skills take priority when names match.</p>
        {list?.project && <p>Project · {list.project}</p>}
        {list && list.skipped > 0 && (
          <p>
            {list.skipped} skill {list.skipped === 1 ? "entry" : "entries"} could not be read.
          </p>
        )}
        <div className="chat-skill-folder-buttons">
          <button type="button" disabled={busy} onClick={() => void operate(() => call("utility_chat_skill_project", { clear: false }), (answer) => replaceList(answer, true))}>
            Choose project…
          </button>
          {list?.project && (
            <button type="button" disabled={busy} onClick={() => void operate(() => call("utility_chat_skill_project", { clear: true }), (answer) => replaceList(answer, true))}>
              Forget project
            </button>
          )}
          <button type="button" disabled={busy} onClick={() => void operate(() => call("utility_chat_skills", {}), (answer) => replaceList(answer, false))}>
            Refresh skills
          </button>
        </div>
      </details>
    </section>
  );
}
