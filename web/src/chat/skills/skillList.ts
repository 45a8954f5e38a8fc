// The skills the native side lists, and the search over them.

export interface SkillSummary {
  id: string;
  name: string;
  description: string;
  source: string;
}

export interface SkillList {
  skills: SkillSummary[];
  project: string | null;
  skipped: number;
}

export interface SelectedSkill {
  name: string;
  instructions: string;
}

export const FIRST_SHOWN = 4;
export const MORE_STEP = 12;

export function readSkillList(answer: unknown): SkillList {
  const value = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const skills = Array.isArray(value.skills)
    ? (value.skills.filter((row) => row && typeof row === "object" && typeof row.id === "string" && typeof row.name === "string") as SkillSummary[])
    : [];
  return { skills, project: typeof value.project === "string" ? value.project : null, skipped: typeof value.skipped === "number" ? value.skipped : 0 };
}

export function readSelectedSkill(answer: unknown): SelectedSkill | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as Record<string, unknown>;
  return typeof value.name === "string" && typeof value.instructions === "string" ? { name: value.name, instructions: value.instructions } : null;
}

/** Every word of the search must occur in the skill's name (also with "-" as blanks) or description. */
export function filterSkills(skills: readonly SkillSummary[], search: string): SkillSummary[] {
  const words = search.trim().toLowerCase().split(/\s+/).filter((word) => word !== "");
  if (words.length === 0) return [...skills];
  return skills.filter((skill) => {
    const haystack = `${skill.name.replaceAll("-", " ")} ${skill.name} ${skill.description}`.toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
}
