// Runs the launcher search benchmark by hand, outside the test suite:
//   cd web && npx vitest run --config ../bench/launcher_search/vitest.config.ts
import { fileURLToPath } from "node:url";

const repository = fileURLToPath(new URL("../..", import.meta.url));

export default {
  root: repository,
  test: {
    include: ["bench/launcher_search/*.bench.ts"],
    environment: "node",
    globals: true,
    testTimeout: 600_000,
  },
};
