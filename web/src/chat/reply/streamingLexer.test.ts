import { describe, expect, it } from "vitest";
import { Lexer } from "marked";
import { StreamingLexer } from "./streamingLexer";

const full = (text: string) => {
  const tokens = new Lexer({ gfm: true }).lex(text);
  return { tokens: JSON.stringify([...tokens]), links: JSON.stringify(tokens.links) };
};

// Texts whose later part changes how an earlier block reads, or that keep a block open across blank lines.
const TEXTS: [string, string][] = [
  ["prose, list, table and code", "# Title\n\nSome **bold** text.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nlet a = 1;\n\n\nlet b = 2;\n```\n\nThe end."],
  ["a list that turns loose", "- one\n- two\n\n- three after a blank line\n\nAfter."],
  ["a late link definition", "See [the docs][docs] first.\n\nMore text here.\n\n[docs]: https://example.com/docs\n\nAnd [docs] again."],
  ["a paragraph that becomes a heading", "Intro.\n\nHeading text\n---\n\nBody."],
  ["an html block across blank lines", "Before.\n\n<!-- a comment\n\nstill the comment -->\n\nAfter."],
  ["a blockquote with lazy lines", "> quoted\nlazy line\n\n> second quote\n\nplain"],
  ["indented code after a blank line", "Text.\n\n    code one\n\n    code two\n\nText again."],
];

describe("the streaming lexer", () => {
  it.each(TEXTS)("gives the tokens of a full pass at every length: %s", (_name, text) => {
    const lexer = new StreamingLexer();
    for (let end = 1; end <= text.length; end += 1) {
      const prefix = text.slice(0, end);
      const streamed = lexer.lex(prefix);
      const expected = full(prefix);
      expect(JSON.stringify(streamed.tokens), `at ${end}: ${JSON.stringify(prefix)}`).toBe(expected.tokens);
      expect(JSON.stringify(streamed.links)).toBe(expected.links);
    }
  });

  it("starts over when the text is not a continuation", () => {
    const lexer = new StreamingLexer();
    lexer.lex("First answer.\n\nSecond paragraph.");
    expect(lexer.lex("Other text.").tokens.map((token) => token.raw)).toEqual(["Other text."]);
  });
});
