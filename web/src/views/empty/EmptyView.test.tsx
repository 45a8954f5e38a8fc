import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { EmptyView } from "./EmptyView";

describe("EmptyView", () => {
  it("renders a landmark so the root is no longer empty", () => {
    const { container } = render(<EmptyView />);
    expect(screen.getByRole("main", { name: "Kova" })).toBeInTheDocument();
    expect(container).not.toBeEmptyDOMElement();
  });
});
