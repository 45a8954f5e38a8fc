import { afterEach, describe, expect, it } from "vitest";
import { homeFolder } from "./homeFolder";

describe("the home folder a path example starts from", () => {
  afterEach(() => delete window.__KOVA_HOME__);
  it.each([
    [undefined, "~"],
    ["/home/ann", "/home/ann"],
    ["/home/ann/", "/home/ann"],
    ["/", ""],
    ["home/ann", "~"],
  ])("the shell's %s gives %s", (told, shown) => {
    if (told !== undefined) window.__KOVA_HOME__ = told;
    expect(homeFolder()).toBe(shown);
  });
});
