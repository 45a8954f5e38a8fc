// The skill chosen for the next message, as the composer shows it.

import type { SelectedSkill } from "./skillList";

export interface ChosenSkillProps {
  skill: SelectedSkill;
  local: boolean;
  onRemove: () => void;
}

export function ChosenSkill({ skill, local, onRemove }: ChosenSkillProps) {
  return (
    <div className="chat-chosen-skill" role="group" aria-label="Chosen skill">
      <div className="chat-chosen-skill-row">
        <span className="chat-chosen-skill-target">{local ? "Next message to local model" : "Next message to workspace AI"}</span>
        <span className="chat-chosen-skill-name">
          <span aria-hidden="true">$</span>
          {skill.name}
        </span>
        <button type="button" aria-label="Remove skill" onClick={onRemove}>
          ×
        </button>
      </div>
      <details>
        <summary>Skill instructions</summary>
        <p>Kova sends the Markdown instructions below. Scripts and linked files stay on disk.</p>
        <pre>{skill.instructions}</pre>
      </details>
    </div>
  );
}
