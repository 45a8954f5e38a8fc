import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LauncherSidebar } from "./LauncherSidebar";
import { defaultSettings } from "./types";

describe("LauncherSidebar", () => {
  it("disables only Settings while busy and reports the chosen pane", () => {
    const onSelect = vi.fn();
    render(
      <LauncherSidebar page="links" settings={defaultSettings} busy onSelect={onSelect} onOpenWorkspace={() => {}} onActions={() => {}} />,
    );
    expect(screen.getByRole("button", { name: "Launcher settings" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Quicklinks" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("button", { name: "Quicklinks" })).toHaveAttribute("aria-keyshortcuts", "Alt+Q");
    expect(screen.getByRole("button", { name: "Actions" })).toHaveAttribute("aria-keyshortcuts", "Control+K");
    fireEvent.click(screen.getByRole("button", { name: "AI" }));
    expect(onSelect).toHaveBeenCalledWith("chat");
  });
});
