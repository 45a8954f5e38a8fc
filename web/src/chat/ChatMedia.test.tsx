import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../launcher/core", async () => (await import("../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../launcher/UtilityApp";
import { Media } from "./widget/Media";
import { WidgetFrame } from "./widget/WidgetFrame";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../test/fakeCore";

const { state } = core;
const composer = () => screen.getByRole("textbox", { name: "Chat message" });
const lastInput = () => callsOf("utility_chat_stream").at(-1)!.args.input as Record<string, unknown>;

function skill(name: string, description = `About ${name}`) {
  return { id: `id-${name}`, name, description, source: "Personal" };
}

async function mount() {
  window.history.replaceState(null, "", "/index.html?surface=launcher");
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
  await act(async () => {});
  // The page focuses its composer on the next frame after it shows.
  await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
}

async function send(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
  await act(async () => {});
}

// Waits for this paste's own calls, not for those of earlier pastes.
async function paste(...files: File[]) {
  const before = callsOf("utility_chat_attach_image").length;
  fireEvent.paste(composer(), { clipboardData: { files } });
  await waitFor(() => expect(callsOf("utility_chat_attach_image").length).toBeGreaterThanOrEqual(before + files.length));
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  answerLauncherOnChat([{ id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [{ id: "fast", label: "Fast model" }] }]);
  state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
  let pasted = 0;
  state.handlers.set("utility_chat_attach_image", () => {
    pasted += 1;
    // The same picture pasted twice is the same entry.
    const id = pasted === 2 ? "image_1" : `image_${pasted}`;
    return { id, kind: "image", imagePath: `/data/clipboard/${id}.png` };
  });
});

describe("clipboard attachments", () => {
  it("pasted images are attached once each, shown, sent as image ids and cleared by sending", async () => {
    await mount();
    await paste(new File(["a"], "a.png", { type: "image/png" }));
    await paste(new File(["a"], "a.png", { type: "image/png" }));
    expect(callsOf("utility_chat_attach_image")[0]!.args).toEqual({ input: { data: "data:image/png;base64,YQ==" } });
    const buttons = screen.getAllByRole("button", { name: /Image ×/ });
    expect(buttons).toHaveLength(1);
    expect(within(buttons[0]!).getByRole("img", { name: "Attached image preview" })).toHaveAttribute("src", `asset://localhost/${encodeURIComponent("/data/clipboard/image_1.png")}`);

    await paste(new File(["b"], "b.png", { type: "image/png" }));
    // Only images: a question is needed.
    fireEvent.keyDown(composer(), { key: "Enter" });
    await act(async () => {});
    expect(screen.getByRole("alert")).toHaveTextContent("Add a question to send with your image attachment.");

    await send("What is in these?");
    expect(lastInput()).toMatchObject({ prompt: "What is in these?", imageIds: ["image_1", "image_3"] });
    expect(screen.queryByRole("button", { name: /Image ×/ })).toBeNull();
  });

  it("more than two images are refused and pressing an attachment removes it", async () => {
    await mount();
    state.handlers.set("utility_chat_attach_image", (() => {
      let n = 0;
      return () => ({ id: `image_${++n}`, kind: "image", imagePath: "data:image/png;base64,AA==" });
    })());
    for (let i = 0; i < 3; i += 1) await paste(new File([String(i)], "x.png", { type: "image/png" }));
    await waitFor(() => expect(screen.getAllByRole("button", { name: /Image ×/ })).toHaveLength(3));
    await send("Compare");
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    expect(screen.getByRole("alert")).toHaveTextContent("Attach at most two images per message. Remove an image to continue.");
    const previews = screen.getAllByRole("img", { name: "Attached image preview" });
    expect(previews[0]).toHaveAttribute("src", "data:image/png;base64,AA==");
    fireEvent.click(screen.getAllByRole("button", { name: /Image ×/ })[0]!);
    await send("Compare");
    expect(lastInput().imageIds).toEqual(["image_2", "image_3"]);
  });

  it.each([
    { name: "an image-only clipboard is read from the clipboard itself", items: [{ types: ["image/png"], data: "a" }], attached: true },
    { name: "a clipboard with no image attaches nothing", items: [{ types: ["text/html"], data: "<b>" }], attached: false },
  ])("$name when the paste event carries no data", async ({ items, attached }) => {
    await mount();
    const read = vi.fn(async () => items.map((item) => ({ types: item.types, getType: async (type: string) => new Blob([item.data], { type }) })));
    Object.defineProperty(navigator, "clipboard", { value: { read }, configurable: true });
    try {
      fireEvent.paste(composer(), { clipboardData: { files: [], items: [], types: [] } });
      await waitFor(() => expect(read).toHaveBeenCalled());
      await act(async () => {});
      if (attached) {
        await waitFor(() => expect(callsOf("utility_chat_attach_image")).toHaveLength(1));
        expect(callsOf("utility_chat_attach_image")[0]!.args).toEqual({ input: { data: "data:image/png;base64,YQ==" } });
        await waitFor(() => expect(screen.getAllByRole("button", { name: /Image ×/ })).toHaveLength(1));
      } else {
        expect(callsOf("utility_chat_attach_image")).toHaveLength(0);
      }
      // A paste that carries text is left to the field.
      fireEvent.paste(composer(), { clipboardData: { files: [], items: [], types: ["text/plain"] } });
      expect(read).toHaveBeenCalledTimes(1);
    } finally {
      Reflect.deleteProperty(navigator, "clipboard");
    }
  });

  it("a clipboard text attachment goes into the prompt after the question", async () => {
    await mount();
    state.handlers.set("utility_chat_attach_image", () => ({ id: "text_1", kind: "text", text: "copied words" }));
    await paste(new File(["t"], "t.png", { type: "image/png" }));
    expect(screen.getByRole("button", { name: "Clipboard text ×" })).toBeInTheDocument();
    await send("Summarise");
    expect(lastInput()).toMatchObject({ prompt: "Summarise\n\nAttached clipboard text:\ncopied words", imageIds: [] });
  });
});

describe("skills", () => {
  const seventeen = Array.from({ length: 17 }, (_, i) => skill(`tool-${String(i).padStart(2, "0")}`));

  async function openSkills() {
    fireEvent.click(screen.getByRole("button", { name: "Skills" }));
    await act(async () => {});
    return screen.getByRole("region", { name: "Agent skills" });
  }

  it("shows four, then twelve more per press, and searches hyphenated names by their words", async () => {
    state.handlers.set("utility_chat_skills", () => ({ skills: [...seventeen, skill("release-notes", "Write notes")], project: null, skipped: 1 }));
    await mount();
    const panel = await openSkills();
    expect(within(panel).getByRole("heading")).toHaveTextContent("Skills 18");
    expect(within(panel).getByText("1 skill entry could not be read.")).toBeInTheDocument();
    const search = within(panel).getByRole("searchbox", { name: "Search skills" });
    expect(search).toHaveFocus();
    fireEvent.change(search, { target: { value: "tool" } });
    expect(panel.querySelectorAll(".chat-skill")).toHaveLength(4);
    fireEvent.click(within(panel).getByRole("button", { name: "Show more skills (13)" }));
    expect(panel.querySelectorAll(".chat-skill")).toHaveLength(16);
    fireEvent.click(within(panel).getByRole("button", { name: "Show more skills (1)" }));
    expect(panel.querySelectorAll(".chat-skill")).toHaveLength(17);
    fireEvent.change(search, { target: { value: "  Release NOTES " } });
    expect(panel.querySelectorAll(".chat-skill")).toHaveLength(1);
    fireEvent.change(search, { target: { value: "nothing-like-it" } });
    expect(within(panel).getByText("No matching skills.")).toBeInTheDocument();
  });

  it("a chosen skill opens the prompt and travels with the request; sending waits while it loads", async () => {
    let release: (value: unknown) => void = () => undefined;
    state.handlers.set("utility_chat_skills", () => ({ skills: [skill("haiku")], project: null, skipped: 0 }));
    state.handlers.set("utility_chat_skill", () => new Promise((resolve) => (release = resolve)));
    await mount();
    const panel = await openSkills();
    fireEvent.change(composer(), { target: { value: "Spring" } });
    fireEvent.click(within(panel).getByRole("button", { name: /haiku/ }));
    await act(async () => {});
    expect(callsOf("utility_chat_skill")[0]!.args).toEqual({ id: "id-haiku", name: "haiku" });
    fireEvent.keyDown(composer(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Send ↑" })).toBeDisabled();

    await act(async () => release({ name: "haiku", instructions: "Answer in 5-7-5." }));
    expect(screen.queryByRole("region", { name: "Agent skills" })).toBeNull();
    const chosen = screen.getByRole("group", { name: "Chosen skill" });
    expect(chosen).toHaveTextContent("Next message to workspace AI");
    expect(chosen).toHaveTextContent("$haiku");
    expect(within(chosen).getByText("Answer in 5-7-5.")).toBeInTheDocument();

    fireEvent.keyDown(composer(), { key: "Enter" });
    await act(async () => {});
    expect(lastInput()).toMatchObject({ prompt: "$haiku\n\nSpring", skill: { name: "haiku", instructions: "Answer in 5-7-5." } });
    expect(screen.queryByRole("group", { name: "Chosen skill" })).toBeNull();
  });

  it("forgetting the project clears a skill chosen from it; refreshing does not", async () => {
    const withProject = { skills: [skill("deploy")], project: "/work/site", skipped: 0 };
    state.handlers.set("utility_chat_skills", () => withProject);
    state.handlers.set("utility_chat_skill", () => ({ name: "deploy", instructions: "Ship it." }));
    state.handlers.set("utility_chat_skill_project", () => ({ skills: [], project: null, skipped: 0 }));
    await mount();
    let panel = await openSkills();
    fireEvent.click(within(panel).getByRole("button", { name: /deploy/ }));
    await act(async () => {});
    expect(screen.getByRole("group", { name: "Chosen skill" })).toBeInTheDocument();

    panel = await openSkills();
    expect(within(panel).getByText("Project · /work/site")).toBeInTheDocument();
    fireEvent.click(within(panel).getByRole("button", { name: "Refresh skills" }));
    await act(async () => {});
    expect(screen.getByRole("group", { name: "Chosen skill" })).toBeInTheDocument();
    fireEvent.click(within(panel).getByRole("button", { name: "Forget project" }));
    await act(async () => {});
    expect(callsOf("utility_chat_skill_project").at(-1)!.args).toEqual({ clear: true });
    expect(screen.queryByRole("group", { name: "Chosen skill" })).toBeNull();
    expect(within(panel).getByText(/Add a/)).toHaveTextContent("Add a SKILL.md inside ~/.agent/skills/<name>/ or ~/.agents/skills/<name>/, or choose a project below.");
  });

  it("a failure shows its sentence and keeps the list", async () => {
    state.handlers.set("utility_chat_skills", () => ({ skills: [skill("haiku")], project: null, skipped: 0 }));
    state.handlers.set("utility_chat_skill", () => Promise.reject("Skill location changed. Refresh skills."));
    await mount();
    const panel = await openSkills();
    fireEvent.click(within(panel).getByRole("button", { name: /haiku/ }));
    await act(async () => {});
    expect(within(panel).getByRole("alert")).toHaveTextContent("Skill location changed. Refresh skills.");
    expect(panel.querySelectorAll(".chat-skill")).toHaveLength(1);
    expect(screen.queryByRole("group", { name: "Chosen skill" })).toBeNull();
  });
});

describe("widget frame and inline previews", () => {
  it("asks for a page per html and points the sandboxed frame at it; an older answer is dropped", async () => {
    const answers: ((value: unknown) => void)[] = [];
    state.handlers.set("utility_widget_page", () => new Promise((resolve) => answers.push(resolve)));
    const onWindow = vi.fn(() => () => undefined);
    const { rerender } = render(<WidgetFrame html="<p>one</p>" title="Preview" onWindow={onWindow} />);
    rerender(<WidgetFrame html="<p>two</p>" title="Preview" onWindow={onWindow} />);
    expect(callsOf("utility_widget_page").map((c) => c.args)).toEqual([
      { html: "<p>one</p>", policyOptions: null },
      { html: "<p>two</p>", policyOptions: null },
    ]);
    await act(async () => answers[1]!("kova-widget://localhost/b"));
    await act(async () => answers[0]!("kova-widget://localhost/a"));
    const frame = document.querySelector("iframe.chat-widget")!;
    expect(frame.getAttribute("src")).toBe("kova-widget://localhost/b");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(frame.getAttribute("height")).toBe("260");
    expect(onWindow).toHaveBeenCalledTimes(1);
  });

  it("a refusal shows its sentence in place of the frame", async () => {
    state.handlers.set("utility_widget_page", () => Promise.reject("Too many pending interactive views."));
    render(<WidgetFrame html="<p>x</p>" title="Preview" />);
    await act(async () => {});
    expect(screen.getByRole("alert")).toHaveTextContent("Too many pending interactive views.");
    expect(document.querySelector("iframe")).toBeNull();
  });

  it.each([
    ['<iframe src="https://maps.example.org/e?a=1&amp;b=2"></iframe>', "Load embed from maps.example.org", { html: "", policyOptions: { embed: "https://maps.example.org/e?a=1&b=2" } }],
    ["<IFRAME\n  SRC='https://maps.example.org/x'>\n</IFRAME>", "Load embed from maps.example.org", { html: "", policyOptions: { embed: "https://maps.example.org/x" } }],
    ['<iframe src="http://maps.example.org/x"></iframe>', "Run interactive preview", { html: '<iframe src="http://maps.example.org/x"></iframe>', policyOptions: null }],
    ['<iframe srcdoc="&lt;b&gt;hi&lt;/b&gt;"></iframe>', "Run interactive preview", { html: "<b>hi</b>", policyOptions: null }],
    ["<div>plain</div>", "Run interactive preview", { html: "<div>plain</div>", policyOptions: null }],
  ])("html %j runs only after the press", async (source, label, request) => {
    state.handlers.set("utility_widget_page", () => "kova-widget://localhost/x");
    render(<Media kind="html" source={source} />);
    expect(callsOf("utility_widget_page")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: label }));
    await act(async () => {});
    expect(callsOf("utility_widget_page")[0]!.args).toEqual(request);
    expect(screen.getByTitle("Interactive HTML preview")).toBeInTheDocument();
  });

  it("a second render of the same reply asks for a new address", async () => {
    state.handlers.set("utility_widget_page", () => "kova-widget://localhost/x");
    const first = render(<WidgetFrame html="<p>same</p>" title="t" />);
    first.unmount();
    render(<WidgetFrame html="<p>same</p>" title="t" />);
    await act(async () => {});
    expect(callsOf("utility_widget_page")).toHaveLength(2);
  });

  it("svg is drawn without scripts or handlers; a non-svg root and an oversized source fall back", () => {
    const { unmount } = render(<Media kind="svg" source={'<svg viewBox="0 0 10 10" onload="alert(1)"><script>alert(2)</script><circle r="4" cx="5" cy="5"/></svg>'} />);
    const picture = screen.getByRole("img", { name: "SVG illustration" });
    const text = decodeURIComponent(picture.getAttribute("src")!.replace("data:image/svg+xml;charset=utf-8,", ""));
    expect(text).toContain("<circle");
    expect(text).toContain('xmlns="http://www.w3.org/2000/svg"');
    expect(text).not.toMatch(/script|onload|alert/);
    unmount();

    const notSvg = render(<Media kind="svg" source="<div>not a picture</div>" />);
    expect(screen.getByText("svg unavailable")).toBeInTheDocument();
    notSvg.unmount();

    render(<Media kind="svg" source={`<svg>${" ".repeat(100_000)}</svg>`} />);
    expect(screen.getByText("Use a self-contained visual under 100,000 characters.")).toBeInTheDocument();
  });
});
