// The diagrams a reply may draw: small flowcharts and sequence diagrams
// with plain labels and arrows. Interactions, styling, directives, markup
// and addresses are refused before the renderer sees the text.

export const MAX_SOURCE = 6_000;
export const MAX_STATEMENTS = 90;
export const REFUSED = "Use a bounded flowchart or sequence diagram with plain labels and arrows.";

const OPENING = /^\s*(?:(?:graph|flowchart)\s+(?:TD|TB|BT|LR|RL)\b|sequenceDiagram\b)/;
const FORBIDDEN_STATEMENT = /^(?:click|style|classDef|linkStyle|class|link|links|properties|details)\b/i;
const FORBIDDEN_TEXT = [
  /%%\{/, // directives
  /^\s*---/m, // front matter
  /@\{/, // shape and animation data
  /<[a-z/!]/i, // markup and comments
  /\b(?:https?|javascript|data|file):/i, // addresses
  /url\s*\(/i,
];

export function statements(source: string): string[] {
  return source
    .split(/[;\n\r]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** True when the text is one of the drawable diagrams. */
export function acceptDiagram(source: string): boolean {
  if (source.length > MAX_SOURCE || !OPENING.test(source)) return false;
  const pieces = statements(source);
  if (pieces.length > MAX_STATEMENTS) return false;
  if (FORBIDDEN_TEXT.some((pattern) => pattern.test(source))) return false;
  return !pieces.some((piece) => FORBIDDEN_STATEMENT.test(piece));
}

export function isSequence(source: string): boolean {
  return source.trim().startsWith("sequenceDiagram");
}
