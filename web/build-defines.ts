// Values the program's build fixes, compiled into the front end. The
// program's build passes them in the environment (scripts/embed-web.mjs);
// a front-end build or test run on its own takes the program's defaults.

const DEFAULT_IDENTIFIER = "com.kova.native";
const DEFAULT_MEDIA_ORIGIN = "https://media.kova.app";
const DEFAULT_SERVICE_ORIGIN = "https://kova.app";

export function buildDefines(env: Record<string, string | undefined> = process.env): Record<string, string> {
  const identifier = env.KOVA_IDENTIFIER || DEFAULT_IDENTIFIER;
  const mediaOrigin = env.KOVA_MEDIA_ORIGIN || DEFAULT_MEDIA_ORIGIN;
  const serviceOrigin = env.KOVA_SERVICE_ORIGIN || DEFAULT_SERVICE_ORIGIN;
  return {
    __KOVA_IDENTIFIER__: JSON.stringify(identifier),
    __KOVA_MEDIA_ORIGIN__: JSON.stringify(mediaOrigin),
    __KOVA_SERVICE_ORIGIN__: JSON.stringify(serviceOrigin),
  };
}
