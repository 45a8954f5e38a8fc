import { describe, expect, it } from "vitest";
import { isMailPrefixInTheMaking, mailPrefixRest, mailSentence } from "./mailIntent";

describe("mail prefix while typing", () => {
  it.each([
    ["mail ", ""],
    ["  Gmail invoice", "invoice"],
    ["/mail from:ann", "from:ann"],
    ["/GMAIL  x", " x"],
  ])("%j opens mail search with %j", (text, rest) => {
    expect(mailPrefixRest(text)).toBe(rest);
  });

  it.each(["mail", "mailbox ", "email x", "g mail x", "//mail x"])("%j is no prefix", (text) => {
    expect(mailPrefixRest(text)).toBeNull();
  });

  it.each([
    ["m", true],
    [" /g", true],
    ["gmai", true],
    ["mail", true],
    ["", false],
    ["ma x", false],
    ["mails", false],
  ])("%j is a prefix in the making: %s", (text, making) => {
    expect(isMailPrefixInTheMaking(text)).toBe(making);
  });
});

describe("mail sentences", () => {
  it.each([
    ["find emails from Ann Lee", 'from:"Ann Lee"'],
    ["find emails from Ann", "from:Ann"],
    ["what's in my inbox", ""],
    ["What’s in my inbox?", ""],
    ["latest emails", ""],
    ["my recent mail", ""],
    ["what are my latest emails", ""],
    ["what's the latest mail about rent", "rent"],
    ["please search for messages in my inbox matching invoice", "invoice"],
    ["show me the newest gmail for flights", "flights"],
    ["search mail quarterly report", "quarterly report"],
    ["check inbox", ""],
    ["list e-mails about  taxes ", "taxes"],
    ["gmail from Bo Li", 'from:"Bo Li"'],
    ["/gmail", ""],
  ])("%j searches %j", (sentence, text) => {
    expect(mailSentence(sentence)).toBe(text);
  });

  it.each([
    "what's the weather",
    "what is mail",
    "what are emails",
    "how do I write an email",
    "find my keys",
    "searchmail x",
    "email",
    "show emailsx",
  ])("%j is not a mail search", (sentence) => {
    expect(mailSentence(sentence)).toBeNull();
  });
});
