import { describe, expect, it } from "vitest";
import { openingTarget, targetName } from "../panes";
import { defaultSettings } from "../types";
import { actionItems, type ActionListInput } from "./ActionPanel";
import { aiButtonAction, aiButtonLabel } from "./aiAccess";
import { footerText, type FooterInput } from "./footer";

describe("openings map native pages to front-end pages", () => {
  it.each([
    ["reopenscreenshot", { page: "screenshot", reopenCapture: true }],
    ["screenshotsettings", { page: "settings", settingsSection: "screenshot" }],
    ["settings", { page: "settings", settingsSection: "overview" }],
    ["calculator", { page: "root", calculatorHint: true }],
    ["clipboard", { page: "clipboard", reopenCapture: false, calculatorHint: false }],
    ["workspace", { page: "root" }],
    ["capturearea", { page: "root" }],
  ])("%s", (nativePage, expected) => {
    expect(openingTarget(nativePage, "links")).toMatchObject(expected);
  });
});

describe("learned targets are named", () => {
  const apps = [{ path: "/usr/share/applications/org.gnome.Terminal.desktop", name: "Terminal" }];
  it.each([
    ["kova:slackchannel", "Jump to Slack Channel"],
    ["kova:nothing", "kova:nothing"],
    ["/usr/share/applications/org.gnome.Terminal.desktop", "Terminal"],
    ["/Applications/Safari.app", "Safari"],
    ["/opt/tools/", "tools"],
  ])("%s → %s", (path, name) => {
    expect(targetName(path, apps)).toBe(name);
  });
});

describe("the footer", () => {
  const base: FooterInput = { mode: "launcher", page: "root", notice: "", pasteAvailable: false, slackMode: false, sidePanel: false };
  it.each([
    [{}, "↑↓ Select · ↵ Open · Esc Close"],
    [{ mode: "chat" as const, page: "links" as const }, "↑↓ Select · ↵ Open · Esc Back"],
    [{ notice: "Copied" }, "Copied"],
    [{ page: "clipboard" as const }, "↑↓ Preview · Click or ↵ to set up paste access"],
    [{ page: "clipboard" as const, pasteAvailable: true }, "↑↓ Preview · Click or ↵ pastes into previous app"],
    [{ slackMode: true }, "↑↓ Select · Tab Complete · ↵ Open in Slack"],
    [{ sidePanel: true }, "↑↓ Select · ↵ Open · F6 Switch pane"],
    [{ page: "links" as const }, null],
  ])("%j", (change, text) => {
    expect(footerText({ ...base, ...change })).toBe(text);
  });
});

describe("the header AI button", () => {
  it.each([
    ["checking", "root", "Opening AI…", "go-chat"],
    ["locked", "root", "Open AI", "go-chat"],
    ["locked", "chat", "Unlock AI ↗", "guide"],
    ["locked", "screenshot", "Unlock workspace ↗", "guide"],
    ["missing", "root", "Sign in with Chrome ↗", "connect"],
    ["expired", "chat", "Sign in with Chrome ↗", "connect"],
    ["unavailable", "root", "Retry connection", "check"],
    ["empty", "root", "Open workspace ↗", "workspace"],
    ["ready", "chat", "Open AI", "guide"],
  ] as const)("%s on %s", (state, page, label, action) => {
    expect(aiButtonLabel(state, page)).toBe(label);
    expect(aiButtonAction(state, page)).toBe(action);
  });
});

describe("the action panel", () => {
  const props = (page: ActionListInput["page"], mode: ActionListInput["mode"] = "launcher"): ActionListInput => ({
    mode,
    page,
    settings: defaultSettings,
    hasConversation: false,
    onEnter: () => {},
    onGo: () => {},
    onSearchMail: () => {},
    onPromote: () => {},
    onWorkspace: () => {},
    onClose: () => {},
  });
  const tail = ["AI Chat", "Clipboard History", "Quicklinks", "Launcher Settings", "Open workspace", "Close actions"];
  it.each([
    [props("root"), ["Open selected item", ...tail]],
    [props("clipboard"), ["Set up paste access", ...tail]],
    [props("chat"), ["Send message", "Search personal mail", "Continue in Chat", ...tail]],
    [props("chat", "chat"), ["Send message", "Search personal mail", ...tail]],
  ])("lists its items in order", (panel, labels) => {
    expect(actionItems(panel).map((item) => item.label)).toEqual(labels);
  });

  it("offers Continue in Chat only with a conversation, with its chord", () => {
    const item = actionItems(props("chat")).find((entry) => entry.label === "Continue in Chat")!;
    expect(item).toMatchObject({ disabled: true, hint: "Ctrl+J" });
  });
});
