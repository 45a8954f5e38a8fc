// Values the program's build fixes, compiled into the front end. The
// program's build passes them in the environment (scripts/embed-web.mjs);
// a front-end build or test run on its own takes the program's defaults.

const DEFAULT_IDENTIFIER = "com.kova.native";

export function buildDefines(env: Record<string, string | undefined> = process.env): Record<string, string> {
  const identifier = env.KOVA_IDENTIFIER || DEFAULT_IDENTIFIER;
  return { __KOVA_IDENTIFIER__: JSON.stringify(identifier) };
}
