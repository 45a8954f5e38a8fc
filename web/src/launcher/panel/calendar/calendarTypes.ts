// The calendar widget's data: calendars, events and the two sources' answers.

export interface CalendarInfo {
  id: string;
  name: string;
  account?: string;
  accountId?: string;
  color: string;
  primary?: boolean;
  freeBusyOnly?: boolean;
}

export interface Guest {
  name?: string;
  email?: string;
  response?: string;
  self?: boolean;
  organizer?: boolean;
  optional?: boolean | number;
  extra?: number;
  comment?: string;
}

export type EventTarget = Record<string, unknown> & { provider?: string; calendarId?: string; accountId?: string };

export interface EditTarget extends EventTarget {
  needsConsent?: boolean;
  canDelete?: boolean;
  guests?: boolean;
  recurring?: number | boolean;
  original?: { title: string; start: string; end: string; allDay: boolean; location: string | null };
}

export interface CalendarEvent {
  id: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
  committed: boolean;
  tentative: boolean;
  location: string | null;
  joinUrl: string | null;
  eventUrl: string | null;
  calendarIds: string[];
  purpose?: string;
  participants?: { guests: Guest[]; partial?: boolean };
  selfOrganizer?: boolean;
  myResponse?: string;
  detailTargets: EventTarget[];
  editTargets: EditTarget[];
}

export interface Feed {
  calendars: CalendarInfo[];
  events: CalendarEvent[];
  unavailableCalendarIds: string[];
  occurrenceAliases: Record<string, string>;
}

export interface GoogleAccount {
  id: string;
  email: string;
  status: "connected" | "available" | "reconnect" | "unavailable";
  readOnly?: boolean;
  writeGranted?: boolean;
  contactNamesGranted?: boolean;
  partial?: boolean;
}

export interface Visibility {
  ownerId: string;
  provider: string;
  revision: number;
  hiddenIds: string[];
}

export interface GoogleSnapshot extends Feed {
  status: string;
  ownerId: string;
  email: string;
  accounts: GoogleAccount[];
  visibility?: Visibility;
}

export type MacPermission = "granted" | "denied" | "writeOnly" | "notDetermined";

export type TravelMode = "walking" | "transit" | "driving";

export interface EventDetails {
  title?: string;
  end?: string;
  location?: string;
  notes?: string;
  html?: string;
  guests?: Guest[];
  partialGuests?: boolean | number;
  files?: { name: string; url: string }[];
  links?: { name: string; url: string }[];
  dialIn?: string[];
  organizer?: { name?: string; email?: string };
  timeZone?: string;
  recurring?: boolean | number;
  availability?: string;
  status?: string;
  reminders?: string[];
}

export const EMPTY_FEED: Feed = { calendars: [], events: [], unavailableCalendarIds: [], occurrenceAliases: {} };
