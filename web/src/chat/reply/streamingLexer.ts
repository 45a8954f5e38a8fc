// Block tokens of a reply that grows at its end. A block that a blank line
// closed before the last block never changes when text is appended, so each
// new text is tokenized only from the start of that last block; a change
// that could reach back (a new link definition, a text that is not an
// extension of the last one) tokenizes the whole text again.

import { Lexer, type Links, type Token } from "marked";

const OPTIONS = { gfm: true, breaks: false };

export interface LexedReply {
  tokens: Token[];
  links: Links;
}

function fullLex(text: string): LexedReply {
  const tokens = new Lexer(OPTIONS).lex(text);
  return { tokens: [...tokens], links: tokens.links };
}

/** Where re-tokenizing may start: the index of the first token after the last blank-line token before the last block. */
function stableCount(tokens: readonly Token[]): number {
  let index = tokens.length;
  while (index > 0 && tokens[index - 1]!.type === "space") index -= 1; // trailing blank lines
  index -= 1; // the last block itself
  while (index > 0 && tokens[index - 1]!.type !== "space") index -= 1; // blocks glued to it
  return Math.max(0, index);
}

export class StreamingLexer {
  #text = "";
  #last: LexedReply = { tokens: [], links: {} };

  lex(text: string): LexedReply {
    const lexed = this.#incremental(text) ?? fullLex(text);
    this.#text = text;
    this.#last = lexed;
    return lexed;
  }

  #incremental(text: string): LexedReply | null {
    const before = this.#last;
    if (this.#text === "" || !text.startsWith(this.#text) || text.includes("\r")) return null;
    const keep = stableCount(before.tokens);
    if (keep === 0) return null;
    const kept = before.tokens.slice(0, keep);
    let offset = 0;
    for (const token of kept) offset += token.raw.length;
    if (this.#text.slice(0, offset) !== kept.map((token) => token.raw).join("")) return null;
    if (before.tokens.slice(keep).some((token) => token.type === "def")) return null;
    const lexer = new Lexer(OPTIONS);
    const keptLinks: Links = Object.assign(Object.create(null) as Links, before.links);
    lexer.tokens.links = keptLinks;
    const known = new Set(Object.keys(keptLinks));
    const rest = lexer.lex(text.slice(offset));
    // A definition that earlier blocks may use: they must be read again.
    if (Object.keys(rest.links).some((tag) => !known.has(tag))) return null;
    return { tokens: [...kept, ...rest], links: rest.links };
  }
}
