import { afterEach, describe, expect, it } from "vitest";
import { CATALOGUE_KEY, readCatalogue, removeChatApp, saveChatApp, type ChatApp } from "./catalogue";

function app(id: string, url: string, extra: Partial<ChatApp> = {}): ChatApp {
  return { id, url, name: id, tools: [{ name: "echo", description: "", schema: { type: "object" }, model: true, view: true }], enabled: ["echo"], auth: false, authOrigins: [], ...extra };
}

afterEach(() => window.localStorage.clear());

describe("the chat app catalogue", () => {
  it("replaces an app of the same address and announces each change", () => {
    let announced = 0;
    const count = () => (announced += 1);
    window.addEventListener(CATALOGUE_KEY, count);
    saveChatApp(app("a", "http://localhost:3000/mcp"));
    saveChatApp(app("b", "http://localhost:3000/mcp", { name: "second" }));
    window.removeEventListener(CATALOGUE_KEY, count);
    expect(readCatalogue().map((entry) => [entry.id, entry.name])).toEqual([["b", "second"]]);
    expect(announced).toBe(2);
    removeChatApp("b");
    expect(readCatalogue()).toEqual([]);
  });

  it("refuses a seventeenth app and keeps the sixteen", () => {
    for (let i = 0; i < 16; i += 1) saveChatApp(app(`app-${i}`, `http://localhost:${3000 + i}/mcp`));
    expect(() => saveChatApp(app("extra", "http://localhost:4000/mcp"))).toThrow("The app catalog is full.");
    expect(readCatalogue()).toHaveLength(16);
  });

  it("drops entries that do not read back, one by one, and their extra keys", () => {
    window.localStorage.setItem(
      CATALOGUE_KEY,
      JSON.stringify([
        { ...app("good", "http://localhost:3000/mcp"), color: "red" },
        app("not-normal", "http://LOCALHOST:3001/mcp"),
        app("bad-tool", "http://localhost:3002/mcp", { tools: [{ name: "", description: "", schema: {}, model: true, view: true }] }),
        { id: "half" },
      ]),
    );
    const apps = readCatalogue();
    expect(apps.map((entry) => entry.id)).toEqual(["good"]);
    expect(apps[0]).not.toHaveProperty("color");
  });

  it.each([["not json"], ["{}"], [JSON.stringify(Array.from({ length: 17 }, (_, i) => app(`a${i}`, `http://localhost:${3000 + i}/mcp`)))]])(
    "reads %# as an empty list",
    (text) => {
      window.localStorage.setItem(CATALOGUE_KEY, text);
      expect(readCatalogue()).toEqual([]);
    },
  );
});
