// Which links of an event are meetings or calendar pages, and the
// addresses of directions to a place.

const MAX_LINK = 4096;
const MEET_HOST = "meet.google.com";
const ZOOM_DOMAINS = ["zoom.us", "zoomgov.com"];
const TEAMS_HOSTS = ["teams.microsoft.com", "teams.live.com", "teams.cloud.microsoft"];
const WEBEX_DOMAIN = "webex.com";
const CALENDAR_HOSTS = ["www.google.com", "calendar.google.com"];

function safeHttps(text: string): URL | null {
  if (text.length > MAX_LINK) return null;
  try {
    const url = new URL(text);
    if (url.protocol !== "https:" || url.username || url.password || url.port) return null;
    return url;
  } catch {
    return null;
  }
}

const under = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

export function isMeetingLink(text: string): boolean {
  const url = safeHttps(text);
  if (!url) return false;
  const host = url.hostname.toLowerCase();
  const parts = url.pathname.split("/").filter(Boolean);
  if (host === MEET_HOST) return (parts.length === 1 && /^[a-z]{3}-[a-z]{4}-[a-z]{3}$/i.test(parts[0]!)) || (parts[0] === "lookup" && parts.length === 2);
  if (ZOOM_DOMAINS.some((d) => under(host, d))) return ["j", "my", "s", "w"].includes(parts[0] ?? "") && parts.length >= 2;
  if (TEAMS_HOSTS.includes(host)) return (parts[0] === "l" && parts[1] === "meetup-join") || parts[0] === "meet";
  if (under(host, WEBEX_DOMAIN)) return parts.includes("meet") || parts.includes("join") || url.pathname.endsWith("j.php");
  return false;
}

export function isCalendarEventLink(text: string): boolean {
  const url = safeHttps(text);
  return Boolean(url && CALENDAR_HOSTS.includes(url.hostname.toLowerCase()) && url.pathname.startsWith("/calendar/"));
}

/** Links in details other than meetings: http or https without credentials. */
export function isPlainLink(text: string): boolean {
  try {
    const url = new URL(text);
    return (url.protocol === "https:" || url.protocol === "http:") && !url.username && !url.password && text.length <= MAX_LINK;
  } catch {
    return false;
  }
}

export function joinLabel(link: string): string {
  const host = new URL(link).hostname.toLowerCase();
  if (host === MEET_HOST) return "Join Meet";
  if (ZOOM_DOMAINS.some((d) => under(host, d))) return "Join Zoom";
  if (host.includes("teams.")) return "Join Teams";
  return "Join meeting";
}

const ONLINE_WORDS = ["http:", "https:", "www.", "zoom", "google meet", "microsoft teams", "online", "webinar", "virtual"];

export function looksOnline(location: string): boolean {
  const lower = location.toLowerCase();
  return ONLINE_WORDS.some((word) => lower.includes(word)) || lower.startsWith("tel:");
}

const TRAVEL_FLAGS: Record<string, string> = { walking: "w", transit: "r", driving: "d" };

export function directionsUrl(location: string, trip?: { origin: string; destination: string } | null, mode?: string | null): string | null {
  if (mode && trip) {
    const query = new URLSearchParams({ saddr: trip.origin, daddr: trip.destination, dirflg: TRAVEL_FLAGS[mode] ?? "w" });
    return `https://maps.apple.com/?${query}`;
  }
  if (!location.trim() || looksOnline(location)) return null;
  return `https://www.google.com/maps?${new URLSearchParams({ daddr: location })}`;
}
