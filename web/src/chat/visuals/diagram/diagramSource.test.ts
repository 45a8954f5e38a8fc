import { describe, expect, it } from "vitest";
import { acceptDiagram } from "./diagramSource";
import { aspectOf, focusConnection, readConnections } from "./connections";

const many = (count: number) => `graph TD\n${Array.from({ length: count - 1 }, (_, index) => `A${index}-->B${index}`).join("\n")}`;

describe("diagram sources", () => {
  it.each([
    ["a left-to-right flowchart", "graph LR\nA[Start] --> B[End]"],
    ["a flowchart with a labelled edge", "flowchart TD\n  A -->|yes| B;B --> C"],
    ["a sequence diagram", "sequenceDiagram\n  Alice->>Bob: Hello\n  Bob-->>Alice: Hi"],
    ["90 statements", many(90)],
    ["a word that only starts like a keyword", "graph TD\nclicker --> styled"],
  ])("accepts %s", (_name, source) => {
    expect(acceptDiagram(source)).toBe(true);
  });

  it.each([
    ["a click callback", "graph TD\nA-->B\nclick A callback"],
    ["a click link after a semicolon", "graph TD\nA-->B; click A href"],
    ["an HTML label", "graph TD\nA[<b>bold</b>]-->B"],
    ["an image tag", "graph TD\nA[<img src=x>]-->B"],
    ["an HTML comment", "graph TD\nA-->B <!-- x -->"],
    ["a style statement", "graph TD\nA-->B\nstyle A fill:#f00"],
    ["a classDef in capitals", "graph TD\nA-->B\nCLASSDEF x fill:red"],
    ["a directive", "%%{init: {}}%%\ngraph TD\nA-->B"],
    ["front matter", "graph TD\n---\ntitle: x\n---\nA-->B"],
    ["shape data", "graph TD\nA@{ shape: rect }-->B"],
    ["an address", "graph TD\nA[see https://example.com]-->B"],
    ["a javascript address", "graph TD\nA[JavaScript:alert]-->B"],
    ["a css url", "graph TD\nA[url (x)]-->B"],
    ["a class diagram", "classDiagram\nA <|-- B"],
    ["a lower-case direction", "graph lr\nA-->B"],
    ["91 statements", many(91)],
    ["more than 6,000 characters", `graph TD\nA[${"x".repeat(6000)}]-->B`],
  ])("refuses %s", (_name, source) => {
    expect(acceptDiagram(source)).toBe(false);
  });
});

const DRAWING = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 50">
<polyline class="edge" data-from="A" data-to="B" data-label="go"/>
<polyline class="edge" data-from="B" data-to="C"/>
<g class="edge-label" data-from="A" data-to="B" data-label="go"/>
<g class="node" data-id="A" data-label="Start"/><g class="node" data-id="B" data-label=""/><g class="node" data-id="C" data-label="End"/>
</svg>`;

describe("diagram connections", () => {
  it("reads each connection's ends by label, else id, and its own label", () => {
    expect(readConnections(DRAWING).map((connection) => connection.caption)).toEqual(["Start → B · go", "B → End"]);
    expect(aspectOf(DRAWING)).toBe(4);
    expect(aspectOf("<svg xmlns='http://www.w3.org/2000/svg'/>")).toBe(1);
  });

  it("fades every node, edge and label that is not the chosen connection", () => {
    const page = new DOMParser().parseFromString(focusConnection(DRAWING, 1), "image/svg+xml");
    const opacity = (selector: string) => page.querySelector(selector)?.getAttribute("opacity") ?? null;
    expect(opacity('[data-id="A"]')).toBe("0.32");
    expect(opacity('[data-id="B"]')).toBeNull();
    expect(opacity('[data-id="C"]')).toBeNull();
    expect(opacity('.edge[data-to="B"]')).toBe("0.22");
    expect(opacity('.edge[data-to="C"]')).toBeNull();
    expect(opacity(".edge-label")).toBe("0.22");
  });
});
