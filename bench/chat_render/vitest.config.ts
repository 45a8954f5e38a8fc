// Runs the streamed-reply rendering benchmark by hand, outside the test suite:
//   cd web && npx vitest run --config ../bench/chat_render/vitest.config.ts
import { fileURLToPath } from "node:url";

const repository = fileURLToPath(new URL("../..", import.meta.url));
const webModules = `${repository}web/node_modules/`;

export default {
  root: repository,
  // The benchmark lives outside web/: its own imports of React resolve to the page's copy.
  resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${webModules}$1$2` }] },
  oxc: { jsx: { runtime: "automatic", importSource: `${webModules}react` } },
  test: {
    include: ["bench/chat_render/*.bench.tsx"],
    environment: "jsdom",
    globals: true,
    testTimeout: 600_000,
  },
};
