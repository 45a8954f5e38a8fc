// Whether typed text asks for mail, and what to search for.

const PREFIX = /^\s*\/?g?mail\s([\s\S]*)$/i;
const PREFIX_WORDS = ["mail", "/mail", "gmail", "/gmail"];

/** The text after a typed "mail " (or gmail, /mail, /gmail) prefix, or null. */
export function mailPrefixRest(text: string): string | null {
  const match = PREFIX.exec(text);
  return match ? match[1]! : null;
}

/** True while the text is the beginning of a mail prefix (m, gm, /ma…). */
export function isMailPrefixInTheMaking(text: string): boolean {
  const start = text.replace(/^\s+/, "").toLowerCase();
  return start !== "" && PREFIX_WORDS.some((word) => word.startsWith(start));
}

const RECENT = "(?:latest|recent|newest|last)";
const MAIL_WORD = "(?:emails?|e-mails?|mail|gmail|inbox)";
const WHAT = "(?:what's|what is|what are)";
const ONLY_RECENT = new RegExp(`^(?:my\\s+)?${RECENT}\\s+${MAIL_WORD}$`, "i");
const QUESTION = new RegExp(`^${WHAT}(?:\\s|$)`, "i");
const MAIL_QUESTION = new RegExp(`^${WHAT}\\s+(?:my|in\\s+my|the\\s+${RECENT})(?:\\s|$)`, "i");
const SENTENCE = new RegExp(
  "^(?:please\\s+)?" +
    `(?:find|search\\s+for|search|show\\s+me|show|check|list|${WHAT}(?:\\s+in)?)\\s+` +
    "(?:(?:my|the)\\s+)?" +
    `(?:${RECENT}\\s+)?` +
    `(?:messages\\s+in\\s+my\\s+inbox|${MAIL_WORD})` +
    "(?:\\s+([\\s\\S]*))?$",
  "i",
);

/** The search text a mail search starts with. */
export function mailSearchText(text: string): string {
  const rest = text.trim().replace(/^(?:for|about|matching)\s+/i, "");
  const from = /^from\s+(.+)$/i.exec(rest);
  if (!from) return rest;
  const name = from[1]!.trim();
  return `from:${/\s/.test(name) ? `"${name}"` : name}`;
}

/** The sentence form: the search text when the sentence asks for mail, else null. */
export function mailSentence(text: string): string | null {
  const sentence = text.trim().replace(/’/g, "'").replace(/\?$/, "").trim();
  if (ONLY_RECENT.test(sentence)) return "";
  if (QUESTION.test(sentence) && !MAIL_QUESTION.test(sentence)) return null;
  const prefixed = mailPrefixRest(sentence);
  if (prefixed !== null) return mailSearchText(prefixed);
  if (/^\/g?mail$/i.test(sentence)) return "";
  const match = SENTENCE.exec(sentence);
  return match ? mailSearchText(match[1] ?? "") : null;
}
