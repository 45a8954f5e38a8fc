import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { BASIC_CATALOG_ID } from "./formMessages";
import { Form } from "./Form";

const SOURCE = JSON.stringify([
  { version: "v0.9", createSurface: { surfaceId: "ask", catalogId: BASIC_CATALOG_ID } },
  {
    version: "v0.9",
    updateComponents: {
      surfaceId: "ask",
      components: [
        { id: "root", component: "Column", children: ["name", "send"] },
        { id: "name", component: "TextField", label: "Name", value: { path: "/name" } },
        { id: "send", component: "Button", child: "label", action: { event: { name: "submit" } } },
        { id: "label", component: "Text", text: "Send" },
      ],
    },
  },
  { version: "v0.9", updateDataModel: { surfaceId: "ask", path: "/", value: { name: "Ada" } } },
]);

/** The submit button inside the renderer's shadow roots. */
function findButton(root: ParentNode): HTMLButtonElement | null {
  for (const element of root.querySelectorAll("*")) {
    if (element instanceof HTMLButtonElement) return element;
    if (element.shadowRoot) {
      const inner = findButton(element.shadowRoot);
      if (inner) return inner;
    }
  }
  return null;
}

describe("Form", () => {
  it("refuses a form it does not accept with the one reason", () => {
    render(<Form source="[]" disabled={false} onReply={() => {}} />);
    expect(screen.getByText("Form unavailable")).toBeInTheDocument();
    expect(screen.getByText("Use a supported A2UI form with a root layout and bound input fields.")).toBeInTheDocument();
  });

  it("renders the surface in a reply form and sends its data on submit", async () => {
    const onReply = vi.fn();
    const { container } = render(<Form source={SOURCE} disabled={false} onReply={onReply} />);
    expect(screen.getByRole("group", { name: "Reply form" })).toBeEnabled();
    expect(container.querySelector("a2ui-surface")).not.toBeNull();
    const button = await waitFor(() => {
      const found = findButton(container);
      if (!found) throw new Error("no button yet");
      return found;
    });
    fireEvent.click(button);
    await waitFor(() => expect(onReply).toHaveBeenCalledWith('Form response\n{\n  "name": "Ada"\n}'));
  });

  it("sends nothing while disabled", async () => {
    const onReply = vi.fn();
    const { container } = render(<Form source={SOURCE} disabled onReply={onReply} />);
    expect(screen.getByRole("group", { name: "Reply form" })).toBeDisabled();
    const button = await waitFor(() => {
      const found = findButton(container);
      if (!found) throw new Error("no button yet");
      return found;
    });
    fireEvent.click(button);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(onReply).not.toHaveBeenCalled();
  });
});
