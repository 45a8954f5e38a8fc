import { describe, expect, it } from "vitest";
import { Lexer } from "marked";
import { renderMarkdown } from "./renderMarkdown";

function render(text: string) {
  const tokens = new Lexer({ gfm: true }).lex(text);
  return renderMarkdown(tokens, tokens.links);
}

function fragment(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return holder;
}

const PIXEL = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

/** Everything in the rendered reply that could run code or load a page. */
function executableParts(root: HTMLElement): string[] {
  const found: string[] = [];
  for (const element of root.querySelectorAll("*")) {
    const tag = element.tagName.toLowerCase();
    if (["script", "iframe", "object", "embed", "svg", "math", "style", "link", "meta", "base", "form", "frame", "frameset", "template", "input", "video", "audio", "source"].includes(tag)) {
      found.push(`<${tag}>`);
    }
    for (const attribute of element.attributes) {
      const name = attribute.name.toLowerCase();
      const value = attribute.value.replace(/[\s\u0000-\u001f]/g, "").toLowerCase();
      if (name.startsWith("on") || name === "srcdoc" || name === "style" || name === "formaction" || name === "xlink:href") found.push(`${tag}[${name}]`);
      if (["href", "src", "action", "data"].includes(name)) {
        const rasterImage = tag === "img" && element.classList.contains("chat-raster") && /^data:image\/(png|jpeg|webp|gif);base64,/.test(value);
        if (!rasterImage && !/^(https?:|#kova-pdf-)/.test(value)) found.push(`${tag}[${name}=${value.slice(0, 40)}]`);
      }
    }
  }
  return found;
}

describe("the sanitizer", () => {
  const corpus: [string, string][] = [
    ["script tag", "Hello <script>alert(1)</script> world"],
    ["script block", "<script>\nalert(1)\n</script>"],
    ["event handler on an image", '<img src="x" onerror="alert(1)">'],
    ["event handler on a paragraph", '<p onclick="alert(1)" onmouseover="alert(2)">tap</p>'],
    ["event handler on an allowed link", '<a href="https://example.com" onclick="alert(1)">x</a>'],
    ["javascript: link in Markdown", "[click](javascript:alert(1))"],
    ["javascript: link with entities", '<a href="jav&#x09;ascript:alert(1)">x</a>'],
    ["upper-case JavaScript link", '<a href="JAVASCRIPT:alert(1)">x</a>'],
    ["data: link in Markdown", "[click](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)"],
    ["data: link as HTML", '<a href="data:text/html,<script>alert(1)</script>">x</a>'],
    ["vbscript link", "[x](vbscript:msgbox(1))"],
    ["inline SVG with script", "text before\n\n<span><svg><script>alert(1)</script></svg></span>"],
    ["SVG with onload", 'x <svg onload="alert(1)"><circle r="4"/></svg>'],
    ["SVG use with a javascript link", '<p><svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg></p>'],
    ["iframe with srcdoc", 'x <iframe srcdoc="<script>alert(1)</script>"></iframe>'],
    ["srcdoc on an allowed tag", '<p srcdoc="<script>alert(1)</script>">x</p>'],
    ["object and embed", '<object data="javascript:alert(1)"></object><embed src="javascript:alert(1)">'],
    ["style attribute and tag", '<p style="background:url(javascript:alert(1))">x</p><style>*{}</style>'],
    ["form with formaction", '<form><button formaction="javascript:alert(1)">x</button></form>'],
    ["meta refresh", '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">'],
    ["base tag", '<base href="javascript:alert(1)//">'],
    ["math with a link", '<math><mi xlink:href="javascript:alert(1)">x</mi></math>'],
    ["mutation through noscript", '<noscript><p title="</noscript><img src=x onerror=alert(1)>">'],
    ["Markdown image with javascript", "![x](javascript:alert(1))"],
    ["Markdown image with a data SVG", "![x](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+)"],
    ["Markdown image with an onerror in its alt", '![x" onerror="alert(1)](https://example.com/a.png)'],
    ["raster placeholder forged in HTML", '<span data-kova-raster="javascript:alert(1)">x</span>'],
    ["remote placeholder forged in HTML", '<span data-kova-remote="javascript:alert(1)">x</span>'],
    ["other data attributes", '<span data-foo="1" data-onload="alert(1)">x</span>'],
    ["template", "<template><script>alert(1)</script></template>"],
    ["autolink to javascript", "<javascript:alert(1)>"],
    ["reference link to javascript", "[x][evil]\n\n[evil]: javascript:alert(1)"],
  ];
  it("the check itself sees dangerous markup", () => {
    expect(executableParts(fragment('<img src="x" onerror="alert(1)"><a href="javascript:alert(1)">x</a><p srcdoc="x">y</p>'))).toHaveLength(4);
  });

  it.each(corpus)("leaves nothing executable: %s", (_name, text) => {
    const { html } = render(text);
    expect(executableParts(fragment(html))).toEqual([]);
  });

  it("keeps the allowed structure", () => {
    const { html } = render("# Title\n\n**bold** _em_ ~~gone~~ `code`\n\n> quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- one\n- two\n\n---");
    const root = fragment(html);
    for (const tag of ["h1", "strong", "em", "del", "code", "blockquote", "table", "thead", "tbody", "tr", "th", "td", "ul", "li", "hr"]) {
      expect(root.querySelector(tag), tag).not.toBeNull();
    }
  });

  it("drops tags outside the allow-list but keeps their text", () => {
    const root = fragment(render("<h5>Five</h5> <div><b>kept text</b></div>").html);
    expect(root.querySelector("h5, div, b")).toBeNull();
    expect(root.textContent).toContain("kept text");
  });
});

describe("links and sources", () => {
  it("opens http and https links in a new context and lists them once, with the first title", () => {
    const { html, sources } = render("See [First   title](https://example.com/a) and [again](https://example.com/a) and [plain](http://other.org/x).");
    expect(sources).toEqual([
      { url: "https://example.com/a", title: "First title", domain: "example.com" },
      { url: "http://other.org/x", title: "plain", domain: "other.org" },
    ]);
    const anchor = fragment(html).querySelector("a")!;
    expect(anchor.getAttribute("rel")).toBe("noopener noreferrer");
    expect(anchor.getAttribute("target")).toBe("_blank");
  });

  it.each([
    ["javascript", "[run](javascript:alert(1))"],
    ["mailto", "[mail](mailto:someone@example.com)"],
    ["credentials", "[secret](https://user:pass@example.com/)"],
    ["relative", "[here](/relative/path)"],
  ])("a %s link keeps its text, loses its address and is no source", (_name, text) => {
    const { html, sources } = render(text);
    const root = fragment(html);
    expect(sources).toEqual([]);
    expect(root.querySelector("a")?.hasAttribute("href") ?? false).toBe(false);
    expect(root.textContent?.trim()).not.toBe("");
  });

  it("a link with an empty text takes the host name as its title", () => {
    expect(render('<a href="https://docs.example.net/page"></a>').sources[0]?.title).toBe("docs.example.net");
  });

  it("a PDF citation keeps its address and is no source", () => {
    const citation = "#kova-pdf-0f8fad5b-d9cb-469f-a165-70867728950e-p12";
    const { html, sources } = render(`[p. 12](${citation})`);
    expect(fragment(html).querySelector("a")?.getAttribute("href")).toBe(citation);
    expect(sources).toEqual([]);
  });

  it.each(["#kova-pdf-0F8FAD5B-d9cb-469f-a165-70867728950e-p1", "#kova-pdf-0f8fad5b-d9cb-469f-a165-70867728950e-p0", "#kova-pdf-0f8fad5b-d9cb-469f-a165-70867728950e-p123456"])(
    "a near-citation %s loses its address",
    (address) => {
      expect(fragment(render(`[x](${address})`).html).querySelector("a")?.hasAttribute("href")).toBe(false);
    },
  );
});

describe("images", () => {
  it("an inline raster image is shown", () => {
    const image = fragment(render(`![a dot](${PIXEL})`).html).querySelector("img.chat-raster")!;
    expect(image.getAttribute("src")).toBe(PIXEL);
    expect(image.getAttribute("alt")).toBe("a dot");
  });

  it("an inline raster image past the size limit shows its alt text only", () => {
    const huge = `data:image/png;base64,${"A".repeat(1_400_000)}`;
    const root = fragment(render(`![too big](${huge})`).html);
    expect(root.querySelector("img")).toBeNull();
    expect(root.textContent).toContain("too big");
  });

  it("a remote HTTPS image becomes a load button with the host", () => {
    const button = fragment(render("![chart](https://img.example.com/c.png)").html).querySelector("button.chat-load-image")!;
    expect(button.textContent).toBe("Load chart · img.example.com");
    expect(button.getAttribute("data-kova-remote")).toBe("https://img.example.com/c.png");
  });

  it.each([
    ["plain HTTP", "![alt text](http://example.com/a.png)", "alt text"],
    ["credentials", "![alt text](https://u:p@example.com/a.png)", "alt text"],
    ["no alt", "![](ftp://example.com/a.png)", "Image unavailable"],
  ])("an image with %s shows only its text", (_name, text, shown) => {
    const root = fragment(render(text).html);
    expect(root.querySelector("img, button")).toBeNull();
    expect(root.textContent?.trim()).toBe(shown);
  });
});

describe("code blocks", () => {
  it("each preformatted block starts with a copy button", () => {
    const root = fragment(render("```js\nconst a = 1;\n```").html);
    const block = root.querySelector(".chat-code-block")!;
    expect(block.firstElementChild?.textContent).toBe("Copy code");
    expect(block.querySelector("code")?.textContent).toBe("const a = 1;\n");
  });
});
