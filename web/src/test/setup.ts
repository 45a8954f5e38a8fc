import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// Several test files render whole pages at once, and a loaded machine (a
// 2-core CI runner) can take well over the default second to settle one.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => {
  cleanup();
});
