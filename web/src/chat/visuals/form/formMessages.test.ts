import { describe, expect, it } from "vitest";
import { BASIC_CATALOG_ID, formResponse, formsOneTree, readForm } from "./formMessages";

type Message = Record<string, unknown>;

const create = (surfaceId = "trip"): Message => ({ version: "v0.9", createSurface: { surfaceId, catalogId: BASIC_CATALOG_ID } });
const components = (list: Message[], surfaceId = "trip"): Message => ({ version: "v0.9", updateComponents: { surfaceId, components: list } });
const data = (value: Record<string, unknown>, surfaceId = "trip"): Message => ({ version: "v0.9", updateDataModel: { surfaceId, path: "/", value } });

const FORM: Message[] = [
  { id: "root", component: "Column", children: ["intro", "name", "when", "seat", "ok", "send"] },
  { id: "intro", component: "Text", text: "Book a trip" },
  { id: "name", component: "TextField", label: "Name", value: { path: "/name" } },
  { id: "when", component: "DateTimeInput", accessibility: { label: "Date" }, value: { path: "/when" }, enableDate: true },
  { id: "seat", component: "ChoicePicker", label: { path: "/seatLabel" }, value: { path: "/seat" }, options: [{ label: "Aisle", value: "aisle" }], variant: "mutuallyExclusive" },
  { id: "ok", component: "CheckBox", label: "Window", value: { path: "/window" } },
  { id: "send", component: "Button", child: "sendText", action: { event: { name: "submit" } } },
  { id: "sendText", component: "Text", text: "Send" },
];
const patched = (id: string, patch: Message) => FORM.map((item) => (item.id === id ? { ...item, ...patch } : item));
const text = (messages: Message[]) => JSON.stringify(messages);

describe("reply form messages", () => {
  it.each<[string, string]>([
    ["create, components and data", text([create(), components(FORM), data({ name: "Ada", window: true, seat: ["aisle"], count: 2 })])],
    ["create and components, with an empty data model", text([create(), components(FORM)])],
    ["data before components", text([create(), data({ name: "x" }), components(FORM)])],
    ["a card and a row", text([create(), components([{ id: "root", component: "Card", child: "row" }, { id: "row", component: "Row", children: ["t"] }, { id: "t", component: "Text", text: { path: "/t" } }])])],
  ])("accepts %s", (_name, source) => {
    expect(readForm(source)).not.toBeNull();
  });

  it.each<[string, string]>([
    ["an identifier __proto__", text([create(), components(patched("name", { value: { path: "/__proto__" } }))])],
    ["a component named __proto__", text([create(), components([...patched("root", { children: ["intro", "__proto__"] }), { id: "__proto__", component: "Text", text: "x" }].filter((item) => !["name", "when", "seat", "ok", "send", "sendText"].includes(String(item.id))))])],
    ["a data key __proto__", '[' + JSON.stringify(create()) + "," + JSON.stringify(components(FORM)) + ',{"version":"v0.9","updateDataModel":{"surfaceId":"trip","value":{"__proto__":{"x":1}}}}]'],
    ["a surface named constructor", text([create("constructor"), components(FORM, "constructor")])],
    ["a text literal with ${", text([create(), components(patched("intro", { text: "Hi ${name}" }))])],
    ["a button that is not reachable from root", text([create(), components(patched("root", { children: ["intro", "name", "when", "seat", "ok"] }))])],
    ["a component reached twice", text([create(), components(patched("root", { children: ["intro", "intro", "name", "when", "seat", "ok", "send"] }))])],
    ["a missing child", text([create(), components(patched("root", { children: ["intro", "nobody", "name", "when", "seat", "ok", "send"] }))])],
    ["no root", text([create(), components(FORM.map((item) => (item.id === "root" ? { ...item, id: "top" } : item)))])],
    ["four messages", text([create(), components(FORM), data({}), data({})])],
    ["one message", text([create()])],
    ["components first", text([components(FORM), create()])],
    ["a second surface", text([create(), create(), components(FORM)])],
    ["two component updates", text([create(), components(FORM), components(FORM)])],
    ["another surface id", text([create(), components(FORM, "other")])],
    ["another catalogue", text([{ version: "v0.9", createSurface: { surfaceId: "trip", catalogId: "https://example.com/catalog.json" } }, components(FORM)])],
    ["another version", text([{ ...create(), version: "v0.8" }, components(FORM)])],
    ["an extra key on a message", text([{ ...create(), extra: 1 }, components(FORM)])],
    ["an extra key on a component", text([create(), components(patched("intro", { style: "x" }))])],
    ["an image component", text([create(), components(patched("intro", { component: "Image", text: undefined, url: "https://x" }))])],
    ["a button with another event", text([create(), components(patched("send", { action: { event: { name: "open" } } }))])],
    ["a function call as text", text([create(), components(patched("intro", { text: { call: "formatString", args: {} } }))])],
    ["a binding into a nested path", text([create(), components(patched("name", { value: { path: "/a/b" } }))])],
    ["a data path other than root", text([create(), components(FORM), { version: "v0.9", updateDataModel: { surfaceId: "trip", path: "/x", value: {} } }])],
    ["31 choices in a data list", text([create(), components(FORM), data({ seat: Array.from({ length: 31 }, () => "a") })])],
    ["an identifier of 50 characters", text([create(`a${"b".repeat(49)}`), components(FORM, `a${"b".repeat(49)}`)])],
    ["more than 20,000 characters", text([create(), components(patched("intro", { text: "x".repeat(1000) })), data(Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`k${i}`, "y".repeat(1000)])))])],
    ["not JSON", "[{"],
  ])("refuses %s", (_name, source) => {
    expect(readForm(source)).toBeNull();
  });

  it("an identifier of 49 characters is accepted", () => {
    expect(readForm(text([create(`a${"b".repeat(48)}`), components(FORM, `a${"b".repeat(48)}`)]))).not.toBeNull();
  });

  it("a tree with an unreachable component is not one tree", () => {
    expect(formsOneTree([{ id: "root", component: "Text", text: "x" }, { id: "lost", component: "Text", text: "y" }])).toBe(false);
  });

  it("writes the response as a heading line and the data as indented JSON", () => {
    expect(formResponse({ name: "Ada" })).toBe('Form response\n{\n  "name": "Ada"\n}');
    expect(formResponse(undefined)).toBe("Form response\n{}");
  });
});
