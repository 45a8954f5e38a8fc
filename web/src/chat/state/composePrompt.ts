// The text sent for a message: the skill marker, the question and what is
// attached to it, and the checks that refuse a message before it is sent.

export const PROMPT_LIMIT = 12_000;
export const MAX_IMAGES = 2;

export interface PromptParts {
  /** The chosen skill's name, when the chat page shows with a skill chosen. */
  skill?: string | null;
  text: string;
  clipboardTexts: readonly string[];
  imageCount: number;
  pdf?: { id: string; name: string } | null;
}

export function composePrompt(parts: PromptParts): string {
  let prompt = parts.skill ? `$${parts.skill}\n\n` : "";
  prompt += parts.text === "" && parts.pdf ? "Read the attached PDF." : parts.text;
  for (const text of parts.clipboardTexts) prompt += `\n\nAttached clipboard text:\n${text}`;
  if (parts.pdf) prompt += `\n\nAttached PDF [${parts.pdf.id}]: ${parts.pdf.name}`;
  return prompt;
}

export interface PromptRefusal {
  error: string;
  /** The refusal also brings the chat page to the front. */
  showChat: boolean;
}

/** Why the message cannot be sent as it is, or null. */
export function refusePrompt(parts: PromptParts, prompt: string, arenaWithWindows: boolean): PromptRefusal | null {
  if (prompt.length > PROMPT_LIMIT) {
    return { error: "Your message and attached clipboard text exceed 12,000 characters. Shorten the message or remove an attachment.", showChat: true };
  }
  if (parts.text === "" && parts.clipboardTexts.length === 0 && !parts.pdf) {
    return { error: "Add a question to send with your image attachment.", showChat: true };
  }
  if (parts.imageCount > MAX_IMAGES) return { error: "Attach at most two images per message. Remove an image to continue.", showChat: true };
  if (arenaWithWindows) return { error: "Remove the selected Mac windows to use Arena. Both models can use web search.", showChat: false };
  return null;
}
