// The addresses a chat app may use. The native proxy checks them again with
// resolution; these checks give the panel its sentences before anything is
// sent.

const MAX_URL = 3072;
const MAX_ORIGINS = 6;
const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"]);
const PRIVATE_SUFFIXES = [".localhost", ".local", ".internal", ".localdomain", ".home.arpa"];
const HOST_NAME = /^[a-z0-9-]+(\.[a-z0-9-]+)+$/;
const IPV4 = /^\d+\.\d+\.\d+\.\d+$/;

export const INVALID_APP_URL = "Invalid app URL.";
export const PUBLIC_OR_LOOPBACK = "Use a public HTTPS hostname or an exact loopback server URL.";
export const ORIGIN_LIST_REFUSED =
  "Loopback sign-in must stay on the selected server. Public servers support up to six listed identity-provider origins.";
export const ORIGIN_FORM_REFUSED = "Enter each public identity provider as a complete HTTPS origin, without a path or query.";

function parse(text: string): URL {
  if (text.length > MAX_URL) throw new Error(INVALID_APP_URL);
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(INVALID_APP_URL);
  }
  if (url.username !== "" || url.password !== "" || url.href.includes("#") || url.href.length > MAX_URL) throw new Error(INVALID_APP_URL);
  return url;
}

function loopbackUrl(url: URL): boolean {
  return (url.protocol === "http:" || url.protocol === "https:") && LOOPBACK_HOSTS.has(url.hostname);
}

function publicUrl(url: URL): boolean {
  const host = url.hostname;
  return (
    url.protocol === "https:" &&
    HOST_NAME.test(host) &&
    !IPV4.test(host) &&
    !PRIVATE_SUFFIXES.some((suffix) => host.endsWith(suffix))
  );
}

/** The address as the URL parser writes it, or the refusal's sentence as an error. */
export function normalizeAppUrl(text: string): string {
  const url = parse(text);
  if (!loopbackUrl(url) && !publicUrl(url)) throw new Error(PUBLIC_OR_LOOPBACK);
  return url.href;
}

export function isLoopbackApp(url: string): boolean {
  try {
    return LOOPBACK_HOSTS.has(new URL(url).hostname);
  } catch {
    return false;
  }
}

/** The distinct, sorted sign-in origins a server may send its OAuth requests to. */
export function normalizeAuthOrigins(server: string, origins: readonly string[]): string[] {
  if (origins.length > MAX_ORIGINS || (origins.length > 0 && isLoopbackApp(server))) throw new Error(ORIGIN_LIST_REFUSED);
  const result = new Set<string>();
  for (const entry of origins) {
    let normalized: string;
    try {
      normalized = normalizeAppUrl(entry);
    } catch {
      throw new Error(ORIGIN_FORM_REFUSED);
    }
    const origin = new URL(normalized).origin;
    if (isLoopbackApp(normalized) || normalized.replace(/\/$/, "") !== origin) throw new Error(ORIGIN_FORM_REFUSED);
    result.add(origin);
  }
  return [...result].sort();
}

/** The checked address of one request of an app: its server's origin, or a listed sign-in origin. */
export function checkAppRequest(server: string, origins: readonly string[], requested: string): string {
  const url = normalizeAppUrl(requested);
  const origin = new URL(url).origin;
  if (origin === new URL(server).origin) return url;
  if (isLoopbackApp(server) || isLoopbackApp(url) || !origins.includes(origin)) {
    throw new Error(`App requested an unapproved origin: ${origin}. Review the OAuth origins in Chat apps.`);
  }
  return url;
}
