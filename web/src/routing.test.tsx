import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { pickRoute, RoutedApp } from "./routing";

describe("pickRoute", () => {
  it.each([
    ["", "welcome"],
    ["?surface=settings", "settings"],
    ["?view=updates", "updates"],
    ["?view=downloads&surface=settings", "downloads"],
    ["?surface=screenshot&view=updates", "screenshot"],
    ["?surface=launcher&pane=root&titlebar=overlay", "launcher"],
    ["?surface=chat&conversation=c1", "chat"],
    ["?surface=other&view=other", "welcome"],
  ])("%s → %s", (search, route) => {
    expect(pickRoute(search)).toBe(route);
  });
});

describe("RoutedApp", () => {
  it("renders a plain placeholder for views not built yet", () => {
    render(<RoutedApp search="?view=downloads" />);
    expect(screen.getByText("Downloads is not available yet.")).toBeInTheDocument();
  });
});
