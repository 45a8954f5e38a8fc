import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const core = vi.hoisted(() => ({ current: null as unknown as ReturnType<typeof import("../settings/fakeCore").makeFakeCore> }));
vi.mock("./core", async () => {
  const { makeFakeCore } = await import("../settings/fakeCore");
  core.current = makeFakeCore();
  return { ...core.current, errorText: (await import("../../desktop/errorText")).errorText };
});

import { DownloadsView, type DownloadItem } from "./DownloadsView";

const fake = () => core.current;
const settle = () => act(async () => {});
let list: DownloadItem[] = [];

beforeEach(() => {
  fake().reset();
  list = [];
  fake().state.handlers.set("list_downloads", () => list);
});

describe("DownloadsView", () => {
  it("shows the empty state and no list", async () => {
    render(<DownloadsView />);
    await settle();
    expect(screen.getByRole("heading", { name: "Downloads" })).toBeInTheDocument();
    expect(screen.getByText("Files saved to your Mac’s Downloads folder.")).toBeInTheDocument();
    expect(screen.getByText("No downloads this session. Open a file in your workspace to download it.")).toBeInTheDocument();
    expect(screen.queryByRole("list")).not.toBeInTheDocument();
  });

  it("lists the newest first and follows each item's status on the change event", async () => {
    list = [
      { id: "1", name: "report.pdf", status: "complete" },
      { id: "2", name: "slides.key", status: "downloading" },
    ];
    render(<DownloadsView />);
    await settle();
    const [newest, oldest] = screen.getAllByRole("listitem");
    expect(newest).toHaveTextContent("slides.key");
    expect(within(newest!).getByRole("status")).toHaveTextContent("Downloading…");
    expect(within(newest!).getByRole("progressbar", { name: "Downloading slides.key" })).toBeInTheDocument();
    expect(within(oldest!).getByRole("status")).toHaveTextContent("Saved to Downloads");

    list = [list[0]!, { id: "2", name: "slides.key", status: "failed" }];
    await act(async () => fake().state.listeners.get("downloads-changed")?.forEach((listener) => listener()));
    expect(within(screen.getAllByRole("listitem")[0]!).getByRole("status")).toHaveTextContent(
      "Download failed. Return to the file and try again.",
    );
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();
  });

  it("reveals a finished file and shows a refusal, keeping the list", async () => {
    list = [{ id: "7", name: "report.pdf", status: "complete" }];
    fake().state.handlers.set("reveal_download", () => {
      throw "The downloaded file has been moved or removed";
    });
    render(<DownloadsView />);
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Reveal in Finder" })));
    expect(fake().state.calls.at(-1)).toEqual({ command: "reveal_download", args: { id: "7" } });
    expect(screen.getByRole("alert")).toHaveTextContent("The downloaded file has been moved or removed");
    expect(screen.getByRole("alert")).toHaveClass("error");
    expect(screen.getByText("report.pdf")).toBeInTheDocument();
  });

  it("shows a command that is not built yet as an error", async () => {
    fake().state.handlers.delete("list_downloads");
    render(<DownloadsView />);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("list_downloads is not available yet.");
    expect(screen.queryByText(/No downloads this session/)).not.toBeInTheDocument();
  });
});
